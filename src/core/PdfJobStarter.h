#pragma once

#include "core/Result.h"

#include <string>

namespace quillmere {

// The part of a PDF page the document is printed in, in CSS pixels of the
// page's print layout.
struct PrintArea {
    double width = 0;
    double height = 0;
};

// What export_pdf needs from the window: start printing the page to `path`
// and emit "pdf-done" once when the job ends. A failure here means the job
// never started, so no event may follow it. pdf_page asks for the area every
// job prints into, so the page can lay out its tables in whole pages first.
class PdfJobStarter {
public:
    virtual ~PdfJobStarter();
    virtual Status start_pdf_job(std::string path) = 0;
    virtual PrintArea print_area() const = 0;
};

}
