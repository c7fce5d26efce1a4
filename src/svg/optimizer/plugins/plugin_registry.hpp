#pragma once
// The plugin registry: every plugin name in its fixed order with what the pass runs for it. The
// default preset, the name list, the plugin listing and the dispatch all read this one table.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "svg/optimizer/plugins/plugins.hpp"

namespace tarnel {

// One registered plugin. A name without any routine is accepted and does nothing.
struct PluginRow {
    std::string_view name;
    TreePlugin tree = nullptr;          // run on the root, in list order
    TextPlugin before_parse = nullptr;  // run on the raw text when requested
    TextPlugin after_write = nullptr;   // run on the written text when requested
};

inline constexpr std::size_t BUILTIN_PLUGIN_COUNT = 57;
inline constexpr std::size_t DEFAULT_PRESET_COUNT = 34;

// The 57 registered plugins in registry order; the first 34 are the default preset.
extern const std::array<PluginRow, BUILTIN_PLUGIN_COUNT> BUILTIN_PLUGINS;

// The rows of the default preset, in order.
std::span<const PluginRow> default_preset();

// The row registered under name (compared byte for byte), or none.
const PluginRow* find_plugin(std::string_view name);

// The 57 registered names in registry order.
std::vector<std::string> builtin_plugins();

// One line per registered plugin: its name, a tab and "plugin"; no line feed after the last.
std::string plugin_list_text();

}  // namespace tarnel
