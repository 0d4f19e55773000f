#pragma once

#include "core/BridgeReply.h"
#include "core/BridgeRequest.h"
#include "core/PdfJobStarter.h"
#include "core/Pending.h"

#include <string_view>

namespace quillmere {

// The program's own commands: read_markdown, read_binary, write_file,
// initial_file, export_pdf and pdf_page. Every other name belongs to the window shell.
// Each call runs to the end and answers once; nothing escapes as an exception.
class CommandHandler {
public:
    CommandHandler(Pending& pending, PdfJobStarter& pdf_jobs);

    bool handles(std::string_view command) const;
    BridgeReply handle(const BridgeRequest& request);
    // Commands that only read files and use no state of the handler, so a
    // transport may run them on another thread while the window answers.
    static bool only_reads_files(std::string_view command);

private:
    BridgeReply dispatch(const BridgeRequest& request);
    BridgeReply read_markdown(const BridgeRequest& request);
    BridgeReply read_binary(const BridgeRequest& request);
    BridgeReply write_file(const BridgeRequest& request);
    BridgeReply initial_file();
    BridgeReply export_pdf(const BridgeRequest& request);
    BridgeReply pdf_page();

    Pending& m_pending;
    PdfJobStarter& m_pdf_jobs;
};

}
