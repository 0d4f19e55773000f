#pragma once

#include "core/Bridge.h"
#include "core/EventHub.h"
#include "platform/gtk/GObjectPtr.h"

#include <webkit2/webkit2.h>

#include <string>

namespace quillmere::gtk {

// Prints the web view's current page to a PDF file without a dialog and
// reports the end of every job with exactly one "pdf-done" event.
class PdfPrinter final : public PdfJobStarter {
public:
    PdfPrinter(WebKitWebView* web_view, EventHub& events);

    Status start_pdf_job(std::string path) override;
    PrintArea print_area() const override;

private:
    struct Job;
    static void on_failed(WebKitPrintOperation*, GError* error, gpointer job);
    static void on_finished(WebKitPrintOperation*, gpointer job);
    static void finish(Job& job, const char* error);

    WebKitWebView* m_web_view;
    EventHub& m_events;
    // Every job prints on this page, so the area told to the page is the one
    // printed: the desktop's default paper and margins.
    GObjectPtr<GtkPageSetup> m_page_setup;
};

} // namespace quillmere::gtk
