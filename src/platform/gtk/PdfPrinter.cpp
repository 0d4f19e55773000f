#include "platform/gtk/PdfPrinter.h"

#include "core/Payloads.h"
#include "platform/gtk/GObjectPtr.h"

#include <glib/gstdio.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace quillmere::gtk {

static constexpr const char* not_written = "the PDF could not be written";

struct PdfPrinter::Job {
    std::string path;
    EventHub* events;
    GObjectPtr<WebKitPrintOperation> operation;
    bool done = false;
};

PdfPrinter::PdfPrinter(WebKitWebView* web_view, EventHub& events)
    : m_web_view(web_view)
    , m_events(events)
{
}

// GTK's file printer wants an absolute file: URI; a relative path means the
// same file it would mean to every other command, the one under the working
// directory.
static std::optional<std::string> output_uri(const std::string& path, std::string& error)
{
    if (path.empty()) {
        error = "Error opening file “”: No such file or directory";
        return std::nullopt;
    }
    gchar* absolute = g_path_is_absolute(path.c_str()) ? g_strdup(path.c_str())
                                                       : g_build_filename(g_get_current_dir(), path.c_str(), nullptr);
    GError* failure = nullptr;
    gchar* uri = g_filename_to_uri(absolute, nullptr, &failure);
    g_free(absolute);
    if (!uri) {
        error = failure ? failure->message : not_written;
        g_clear_error(&failure);
        return std::nullopt;
    }
    std::string result(uri);
    g_free(uri);
    return result;
}

Status PdfPrinter::start_pdf_job(std::string path)
{
    auto* job = new Job { std::move(path), &m_events, {}, false };

    std::string error;
    auto uri = output_uri(job->path, error);
    if (!uri) {
        // The command has already succeeded from the page's side; the failure
        // travels with the event, as it does for every other print failure.
        finish(*job, error.c_str());
        delete job;
        return Status::success();
    }

    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri->c_str());

    job->operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(m_web_view));
    webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
    g_signal_connect(job->operation.get(), "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(job->operation.get(), "finished", G_CALLBACK(on_finished), job);
    webkit_print_operation_print(job->operation.get());
    return Status::success();
}

void PdfPrinter::finish(Job& job, const char* error)
{
    if (job.done)
        return;
    job.done = true;
    try {
        std::optional<std::string> message;
        if (error)
            message = error;
        job.events->emit("pdf-done", nlohmann::ordered_json::parse(pdf_done_payload(job.path, message)));
    } catch (...) {
        // An event that cannot be built is dropped; nothing else depends on it.
    }
}

void PdfPrinter::on_failed(WebKitPrintOperation*, GError* error, gpointer data)
{
    auto& job = *static_cast<Job*>(data);
    finish(job, error && error->message && *error->message ? error->message : not_written);
}

void PdfPrinter::on_finished(WebKitPrintOperation* operation, gpointer data)
{
    auto* job = static_cast<Job*>(data);
    // "finished" follows "failed" too; only the first outcome is reported.
    if (!job->done) {
        GStatBuf info;
        bool written = g_stat(job->path.c_str(), &info) == 0;
        finish(*job, written ? nullptr : not_written);
    }
    g_signal_handlers_disconnect_by_data(operation, job);
    // The operation may still be inside its own signal emission; let it unwind
    // before the last reference goes.
    g_idle_add_once([](gpointer data) { delete static_cast<Job*>(data); }, job);
}

} // namespace quillmere::gtk
