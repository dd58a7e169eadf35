// orvanta_lv2_ui_host: a small LV2 host that shows a plug-in's X11 UI, built
// on lilv and Xlib with no JUCE code in it, for the window tests.
//
//   orvanta_lv2_ui_host URI [--uis N] [--no-instance-access] [--scale F]
//
// Instantiates the plug-in (not run), then opens N top-level windows titled
// "Orvanta UI host <k>" (k from 1), each embedding one instance of the
// plug-in's ui:X11UI through the ui:parent feature, with ui:resize, the
// idle interface and, unless --no-instance-access, the DSP instance's handle;
// with --scale, the options feature carrying ui:scaleFactor F.
// Every control input port is first sent to each UI at its default, as hosts
// do. Then, until "quit" or the end of standard input, it calls every UI's
// idle function about 30 times a second and:
//   - prints each port write a UI makes: "write <k> <symbol> <value>", and
//     each X error: "x-error <text> (request <n>)";
//   - reads commands: "set <symbol> <value>" sends a port event to every UI,
//     "resize <width> <height>" resizes every window and tells each UI
//     through the ui:resize interface it offers, "quit" closes the UIs and
//     ends.
// It prints "ready <k> <window id>" once UI k is shown.

#include "Lv2UridTable.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using orv::hosting::UridTable;

int fail(const std::string& message)
{
    std::fprintf(stderr, "orvanta_lv2_ui_host: %s\n", message.c_str());
    return 1;
}

struct Port
{
    uint32_t index;
    std::string symbol;
    float defaultValue;
};

struct Host;

// One UI in a window of its own.
struct UiWindow
{
    Host* host = nullptr;
    int number = 0;
    Window window = 0;
    LV2UI_Handle handle = nullptr;
    LV2UI_Resize resize {};
};

struct Host
{
    Display* display = nullptr;
    std::vector<Port> controls;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    const LV2UI_Resize* uiResize = nullptr; // the UI's own, when it offers one

    const Port* find(const std::string& symbol) const
    {
        for (const auto& port : controls)
            if (port.symbol == symbol)
                return &port;
        return nullptr;
    }

    const Port* find(uint32_t index) const
    {
        for (const auto& port : controls)
            if (port.index == index)
                return &port;
        return nullptr;
    }
};

void writeFromUi(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    auto& ui = *static_cast<UiWindow*>(controller);
    const auto* control = ui.host->find(port);
    if (protocol != 0 || size != sizeof(float) || control == nullptr)
    {
        std::printf("bad-write %d %u %u %u\n", ui.number, port, size, protocol);
        return;
    }
    std::printf("write %d %s %.9g\n", ui.number, control->symbol.c_str(),
                static_cast<double>(*static_cast<const float*>(buffer)));
    std::fflush(stdout);
}

int resizeWindow(LV2UI_Feature_Handle handle, int width, int height)
{
    auto& ui = *static_cast<UiWindow*>(handle);
    XResizeWindow(ui.host->display, ui.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(ui.host->display);
    return 0;
}

/** X errors are reported and survived, as GTK hosts do: Xlib's own handler
    would end the process. */
int reportXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::printf("x-error %s (request %d)\n", text, error->request_code);
    std::fflush(stdout);
    return 0;
}

void sendToUis(Host& host, std::vector<std::unique_ptr<UiWindow>>& uis, const Port& port, float value)
{
    for (auto& ui : uis)
        host.descriptor->port_event(ui->handle, port.index, sizeof(float), 0, &value);
}

/** Handles one command line; false for "quit". */
bool command(Host& host, std::vector<std::unique_ptr<UiWindow>>& uis, const std::string& line)
{
    char symbol[128] = {};
    float value = 0.0f;
    int width = 0, height = 0;
    if (line == "quit")
        return false;
    if (std::sscanf(line.c_str(), "resize %d %d", &width, &height) == 2)
    {
        for (auto& ui : uis)
        {
            XResizeWindow(host.display, ui->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (host.uiResize != nullptr)
                host.uiResize->ui_resize(ui->handle, width, height);
        }
        XFlush(host.display);
        std::printf("resized %d %d\n", width, height);
    }
    else
    if (std::sscanf(line.c_str(), "set %127s %f", symbol, &value) == 2)
    {
        if (const auto* port = host.find(symbol))
            sendToUis(host, uis, *port, value);
        else
            std::printf("no-port %s\n", symbol);
    }
    else if (! line.empty())
        std::printf("unknown-command %s\n", line.c_str());
    std::fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: URI [--uis N] [--no-instance-access] [--scale F]");
    const std::string uri = argv[1];
    int numUis = 1;
    bool instanceAccess = true;
    float scaleFactor = 0.0f;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--uis") == 0 && i + 1 < argc)
            numUis = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scaleFactor = std::strtof(argv[++i], nullptr);
        else if (std::strcmp(argv[i], "--no-instance-access") == 0)
            instanceAccess = false;
        else
            return fail(std::string("unknown argument ") + argv[i]);
    }
    if (numUis < 1 || numUis > 8)
        return fail("--uis accepts 1 to 8");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    if (plugin == nullptr)
        return fail("no plug-in " + uri + " on the LV2 path");

    // The plug-in's X11 UI and the library that holds it.
    LilvNode* x11Class = lilv_new_uri(world, LV2_UI__X11UI);
    LilvUIs* uiList = lilv_plugin_get_uis(plugin);
    const LilvUI* x11Ui = nullptr;
    LILV_FOREACH (uis, it, uiList)
        if (lilv_ui_is_a(lilv_uis_get(uiList, it), x11Class))
            x11Ui = lilv_uis_get(uiList, it);
    if (x11Ui == nullptr)
        return fail("the plug-in declares no ui:X11UI");
    char* uiBinary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(x11Ui)), nullptr);
    char* uiBundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(x11Ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri(lilv_ui_get_uri(x11Ui));

    Host host;
    host.display = XOpenDisplay(nullptr);
    if (host.display == nullptr)
        return fail("cannot open the X display");
    XSetErrorHandler(reportXError);
    // A desktop's window manager creates these atoms; the test's X server
    // runs none, and toolkits look them up by name and ask for window
    // properties with them (before the plug-in is loaded, which may look).
    for (const char* name : { "WM_STATE", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_PING",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
        XInternAtom(host.display, name, False);

    // The DSP instance, whose handle the UIs may read.
    UridTable urids;
    LV2_URID_Map map { &urids, UridTable::mapCallback };
    LV2_URID_Unmap unmap { &urids, UridTable::unmapCallback };
    int32_t minBlock = 1, maxBlock = 512, sequenceBytes = 1 << 16;
    const LV2_URID atomInt = urids.map("http://lv2plug.in/ns/ext/atom#Int");
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), atomInt, &sequenceBytes },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map }, unmapFeature { LV2_URID__unmap, &unmap },
        optionsFeature { LV2_OPTIONS__options, options }, boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* dspFeatures[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    LilvInstance* dsp = lilv_plugin_instantiate(plugin, 48000.0, dspFeatures);
    if (dsp == nullptr)
        return fail("the plug-in refused to instantiate");

    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    std::vector<float> defaults(lilv_plugin_get_num_ports(plugin), 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (lilv_port_is_a(plugin, port, controlClass) && lilv_port_is_a(plugin, port, inputClass))
            host.controls.push_back({ i, lilv_node_as_string(lilv_port_get_symbol(plugin, port)),
                                      std::isfinite(defaults[i]) ? defaults[i] : 0.0f });
    }

    void* library = dlopen(uiBinary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return fail(std::string("cannot load the UI library: ") + dlerror());
    auto* entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    for (uint32_t k = 0; entry != nullptr && entry(k) != nullptr; ++k)
        if (uiUri == entry(k)->URI)
            host.descriptor = entry(k);
    if (host.descriptor == nullptr)
        return fail("the UI library has no descriptor for " + uiUri);
    if (host.descriptor->extension_data != nullptr)
        host.idle = static_cast<const LV2UI_Idle_Interface*>(host.descriptor->extension_data(LV2_UI__idleInterface));
    if (host.idle == nullptr)
        return fail("the UI offers no idle interface");
    if (host.descriptor->extension_data != nullptr)
        host.uiResize = static_cast<const LV2UI_Resize*>(host.descriptor->extension_data(LV2_UI__resize));


    std::vector<std::unique_ptr<UiWindow>> uis;
    for (int k = 1; k <= numUis; ++k)
    {
        auto ui = std::make_unique<UiWindow>();
        ui->host = &host;
        ui->number = k;
        ui->window = XCreateSimpleWindow(host.display, DefaultRootWindow(host.display), 20 * k, 20 * k, 300, 200, 0, 0, 0);
        const std::string title = "Orvanta UI host " + std::to_string(k);
        XStoreName(host.display, ui->window, title.c_str());
        XMapWindow(host.display, ui->window);
        XSync(host.display, False);
        ui->resize = { ui.get(), resizeWindow };

        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*>(ui->window) };
        LV2_Feature resizeFeature { LV2_UI__resize, &ui->resize };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        LV2_Feature accessFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(dsp) };
        LV2_Options_Option uiOptions[] = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__scaleFactor), sizeof(float),
              urids.map("http://lv2plug.in/ns/ext/atom#Float"), &scaleFactor },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        LV2_Feature uiOptionsFeature { LV2_OPTIONS__options, uiOptions };
        std::vector<const LV2_Feature*> features { &mapFeature, &unmapFeature, &parentFeature, &resizeFeature,
                                                   &idleFeature };
        if (instanceAccess)
            features.push_back(&accessFeature);
        if (scaleFactor > 0.0f)
            features.push_back(&uiOptionsFeature);
        features.push_back(nullptr);
        LV2UI_Widget widget = nullptr;
        ui->handle = host.descriptor->instantiate(host.descriptor, uri.c_str(), uiBundle, writeFromUi, ui.get(),
                                                  &widget, features.data());
        if (ui->handle == nullptr)
            return fail("UI " + std::to_string(k) + " refused to instantiate");
        for (const auto& port : host.controls)
            host.descriptor->port_event(ui->handle, port.index, sizeof(float), 0, &port.defaultValue);
        std::printf("ready %d 0x%lx\n", k, static_cast<unsigned long>(ui->window));
        std::fflush(stdout);
        uis.push_back(std::move(ui));
    }

    // The loop: idle calls at about 30 Hz, commands from standard input.
    std::string pending;
    bool running = true;
    while (running)
    {
        for (auto& ui : uis)
            if (host.idle->idle(ui->handle) != 0)
                running = false;
        while (XPending(host.display) > 0)
        {
            XEvent event;
            XNextEvent(host.display, &event);
        }
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        if (poll(&input, 1, 33) > 0)
        {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0)
                running = false;
            else
                pending.append(buffer, static_cast<size_t>(n));
            for (auto end = pending.find('\n'); running && end != std::string::npos; end = pending.find('\n'))
            {
                running = command(host, uis, pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }

    for (auto& ui : uis)
    {
        host.descriptor->cleanup(ui->handle);
        XDestroyWindow(host.display, ui->window);
    }
    XCloseDisplay(host.display);
    lilv_instance_free(dsp);
    lilv_free(uiBinary);
    lilv_free(uiBundle);
    lilv_uis_free(uiList);
    for (auto* node : { x11Class, controlClass, inputClass })
        lilv_node_free(node);
    lilv_world_free(world);
    std::printf("closed\n");
    return 0;
}
