#include "platform/gtk/PdfPrinter.h"

#include "core/Payloads.h"
#include "core/file_io.h"
#include "platform/gtk/GObjectPtr.h"

#include <glib/gstdio.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace quillmere::gtk {

static constexpr const char* not_written = "the PDF could not be written";

struct PdfPrinter::Job {
    std::string path;
    EventHub* events;
    GObjectPtr<WebKitPrintOperation> operation;
    // GTK prints into this private file; only a complete PDF replaces the
    // target, so a failed print (a full disk) never destroys an older file.
    std::string scratch;
    bool done = false;

    ~Job()
    {
        if (!scratch.empty())
            g_unlink(scratch.c_str());
    }
};

PdfPrinter::PdfPrinter(WebKitWebView* web_view, EventHub& events)
    : m_web_view(web_view)
    , m_events(events)
    , m_page_setup(GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_new()))
{
}

PrintArea PdfPrinter::print_area() const
{
    // WebKit lays a printed page out 1.25 CSS pixels to the point of the
    // printable area (its least shrink), wider only for content that does
    // not fit; so this is the smallest page the print layout can have.
    constexpr double pixels_per_point = 1.25;
    return { gtk_page_setup_get_page_width(m_page_setup.get(), GTK_UNIT_POINTS) * pixels_per_point,
        gtk_page_setup_get_page_height(m_page_setup.get(), GTK_UNIT_POINTS) * pixels_per_point };
}

// A fresh private file to print into, as a file: URI for GTK's file printer.
// It lies beside the target, so that the finished PDF is renamed into place
// rather than copied from another file system; where no file may be made
// there (a read-only folder, a device), the user's temporary folder serves.
static std::optional<std::string> scratch_file(const std::string& target, std::string& path, std::string& error)
{
    GError* failure = nullptr;
    if (auto beside = create_file_beside(target)) {
        path = std::move(beside).value();
    } else {
        gchar* name = nullptr;
        int descriptor = g_file_open_tmp("quillmere-print-XXXXXX.pdf", &name, &failure);
        if (descriptor < 0) {
            // The reason a save to the target itself fails is the one to tell.
            error = beside.error();
            g_clear_error(&failure);
            return std::nullopt;
        }
        close(descriptor);
        path = name;
        g_free(name);
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &failure);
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
    auto* job = new Job { std::move(path), &m_events, {}, {}, false };

    std::string error;
    auto uri = scratch_file(job->path, job->scratch, error);
    if (!uri) {
        // The command has already succeeded from the page's side; the failure
        // travels with the event, as it does for every other print failure.
        finish(*job, error.c_str());
        delete job;
        return Status::success();
    }

    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    // GTK names its file printer in the desktop's language and WebKit looks
    // the printer up by that name, so the English name fails on a translated
    // desktop. GTK's own catalogue gives the name its file printer carries.
    gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri->c_str());

    job->operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(m_web_view));
    webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
    webkit_print_operation_set_page_setup(job->operation.get(), m_page_setup.get());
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
        // The finished PDF goes in place the way every other save does; the
        // scratch file is gone afterwards either way.
        struct stat status { };
        if (::stat(job->scratch.c_str(), &status) != 0 || status.st_size == 0) {
            finish(*job, not_written);
        } else {
            auto placed = place_written_file(std::exchange(job->scratch, std::string()), job->path);
            finish(*job, placed ? nullptr : placed.error().c_str());
        }
    }
    g_signal_handlers_disconnect_by_data(operation, job);
    // The operation may still be inside its own signal emission; let it unwind
    // before the last reference goes.
    g_idle_add_once([](gpointer data) { delete static_cast<Job*>(data); }, job);
}

} // namespace quillmere::gtk
