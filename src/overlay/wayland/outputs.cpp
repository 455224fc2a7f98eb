/*
 * Keeps a record of each compositor output and picks the one a region belongs to. The event
 * handlers store what arrives, and the done events pass control through the owner to the
 * whenChanged callback, so a user of the list acts on a finished change. choose works out areas
 * afresh from the stored fields at each call. libwayland holds each record's address as listener
 * data, so a record must not move while its proxies live.
 */
#include "wayland/outputs.h"

#include "wayland/protocols.h"

#include <algorithm>
#include <vector>

namespace rectoverlay {

void Output::onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                        const char*, const char*, int32_t transform) {
    auto* output = static_cast<Output*>(data);
    // xdg-output's logical position is the one in the layout; wl_output's is kept only without it.
    if (!output->xdgOutput) {
        output->x = x;
        output->y = y;
    }
    output->transform = transform;
}

void Output::onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                    int32_t) {
    auto* output = static_cast<Output*>(data);
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output->modeWidth = width;
        output->modeHeight = height;
    }
}

void Output::onScale(void* data, wl_output*, int32_t factor) {
    // Kept at 1 or more because area() divides by it.
    static_cast<Output*>(data)->wholeScale = std::max(1, factor);
}

void Output::onDone(void* data, wl_output*) {
    auto* output = static_cast<Output*>(data);
    // The output has changed since its surface was closed, so choose may offer it again; this must
    // come before changed(), which may lead to a new choice.
    output->closedOn = false;
    output->owner->changed();
}

void Output::onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* output = static_cast<Output*>(data);
    output->x = x;
    output->y = y;
}

void Output::onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
}

void Output::onXdgDone(void* data, zxdg_output_v1*) {
    // onDone ignores its proxy argument, so null will do. An output that sends both done events
    // reports the change twice.
    onDone(data, nullptr);
}

const wl_output_listener Output::listener{onGeometry, onMode, onDone,
                                          onScale,    onName, onDescription};
const zxdg_output_v1_listener Output::xdgListener{onLogicalPosition, onLogicalSize, onXdgDone,
                                                  onXdgName, onXdgDescription};

OutputArea Output::area() const {
    OutputArea area;
    area.x = x;
    area.y = y;
    // The mode is given before the transform, so a quarter turn swaps its sides: a 2560x1440 mode
    // with transform 1 is 1440 wide, and over a logical width of 960 its scale is 1440/960, or
    // 1.5.
    const bool turned = transform % 2 == 1; // 90 and 270 degrees, flipped or not
    const int32_t deviceWidth = turned ? modeHeight : modeWidth;
    const int32_t deviceHeight = turned ? modeWidth : modeHeight;
    if (logicalWidth > 0 && logicalHeight > 0) {
        area.width = logicalWidth;
        area.height = logicalHeight;
        area.scale = scaleFromMode(deviceWidth, logicalWidth);
    } else {
        area.width = deviceWidth / wholeScale;
        area.height = deviceHeight / wholeScale;
        area.scale = {wholeScale, 1};
    }
    // The announced scale replaces the derived one, while the logical size stays as found above.
    if (preferred)
        area.scale = scaleFromPreferred(preferred);
    return area;
}

Outputs::Outputs(const Connection& connection, std::function<void()> changed,
                 std::function<void(const Output&)> going)
    : connection(connection), whenChanged(std::move(changed)), whenGoing(std::move(going)) {}

void Outputs::outputAdded(uint32_t name, uint32_t version) {
    // A std::list keeps its elements in place as others come and go, which the address given to
    // the listeners relies on.
    Output& output = outputs.emplace_back();
    output.owner = this;
    output.name = name;
    output.output = connection.bind<wl_output>(name, wl_output_interface, version, 4);
    wl_output_add_listener(output.output.get(), &Output::listener, &output);
    watchLogical(output);
}

void Outputs::xdgOutputsBound() {
    // Outputs announced before the manager was bound found none in outputAdded and got no
    // xdg-output then.
    for (Output& output : outputs)
        watchLogical(output);
}

void Outputs::watchLogical(Output& output) {
    zxdg_output_manager_v1* manager = connection.globals().xdgOutputs.get();
    if (!manager)
        return;
    output.xdgOutput =
        connection.adopt(zxdg_output_manager_v1_get_xdg_output(manager, output.output.get()));
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &Output::xdgListener, &output);
}

void Outputs::globalRemoved(uint32_t name) {
    const auto output = std::find_if(outputs.begin(), outputs.end(),
                                     [&](const Output& o) { return o.name == name; });
    if (output == outputs.end())
        return;
    // The order matters: whenGoing needs the record alive, and whenChanged must find it already
    // erased, or a new choice could land on the output that is leaving.
    whenGoing(*output);
    outputs.erase(output);
    whenChanged();
}

Output* Outputs::choose(const Rect& region, OutputArea& area) {
    std::vector<OutputArea> areas;
    std::vector<Output*> candidates;
    for (Output& output : outputs) {
        const OutputArea candidate = output.area();
        // An output whose events have not arrived yet still has size 0 and is passed over here.
        // The two vectors grow together, so an index into areas also names its candidate.
        if (output.closedOn || candidate.width <= 0 || candidate.height <= 0)
            continue;
        areas.push_back(candidate);
        candidates.push_back(&output);
    }
    const int chosen = chooseOutput(region, areas);
    if (chosen < 0)
        return nullptr;
    area = areas[size_t(chosen)];
    return candidates[size_t(chosen)];
}

} // namespace rectoverlay
