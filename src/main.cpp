#include "build_config.h"
#include "core/Pending.h"
#include "core/argument_rule.h"
#include "core/embedded_assets.h"
#include "platform/gtk/Shell.h"
#include "platform/gtk/ShellConfig.h"

#include <glib.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr std::size_t configuration_stack_size = 8 * 1024 * 1024;

quillmere::gtk::ShellConfig make_configuration()
{
    quillmere::gtk::ShellConfig config;
    config.product_name = QUILLMERE_PRODUCT_NAME;
    config.version = QUILLMERE_VERSION;
    config.description = QUILLMERE_DESCRIPTION;
    config.application_id = QUILLMERE_APP_ID;
    config.website_origin = QUILLMERE_WEBSITE;
    config.window_title = QUILLMERE_PRODUCT_NAME;
#if QUILLMERE_AUTOMATION
    // Test builds only: WebKitWebDriver starts the program with this set.
    config.automation = g_getenv("QUILLMERE_AUTOMATION") != nullptr;
#endif
    return config;
}

struct ConfigurationTask {
    quillmere::gtk::ShellConfig config;
};

void* materialise_configuration(void* data)
{
    try {
        static_cast<ConfigurationTask*>(data)->config = make_configuration();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed to materialise the configuration: %s\n", error.what());
        std::exit(101);
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // A program may be started with no arguments at all, not even its own
    // name (execve with an empty list); argv + 1 would then lie past the end.
    std::vector<std::string> arguments;
    if (argc > 1)
        arguments.assign(argv + 1, argv + argc);
    quillmere::Pending pending(quillmere::pending_path_from_arguments(arguments));

    // The configuration is built on a thread of its own with a known stack,
    // whatever the main thread was given.
    ConfigurationTask task;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, configuration_stack_size);
    pthread_t thread;
    int failure = pthread_create(&thread, &attributes, materialise_configuration, &task);
    pthread_attr_destroy(&attributes);
    if (failure != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(failure));
        return EXIT_FAILURE;
    }
    pthread_join(thread, nullptr);

    auto shell = quillmere::gtk::Shell::build(std::move(task.config), pending, quillmere::embedded_page_assets());
    if (!shell) {
        std::fprintf(stderr, "error while building Quillmere: %s\n", shell.error().c_str());
        return EXIT_FAILURE;
    }
    return shell.value()->run();
}
