#pragma once

#include "core/Result.h"

#include <string>

namespace quillmere {

// What export_pdf needs from the window: start printing the page to `path`
// and emit "pdf-done" once when the job ends. A failure here means the job
// never started, so no event may follow it.
class PdfJobStarter {
public:
    virtual ~PdfJobStarter();
    virtual Status start_pdf_job(std::string path) = 0;
};

}
