#include "platform/terminal/TerminfoKeys.h"

#include <array>
#include <set>
#include <string_view>

// Last: term.h defines macros with everyday names.
#include <term.h>

namespace kwikup {

namespace {

struct Capability {
    const char* name;
    NamedKey key;
};

constexpr std::array<Capability, 10> plainCapabilities = {{
    {"kcuu1", NamedKey::up},     {"kcud1", NamedKey::down}, {"kcub1", NamedKey::left},
    {"kcuf1", NamedKey::right},  {"khome", NamedKey::home}, {"kend", NamedKey::end},
    {"kpp", NamedKey::pageUp},   {"knp", NamedKey::pageDown}, {"kich1", NamedKey::insert},
    {"kdch1", NamedKey::del},
}};

constexpr std::array<Capability, 10> shiftedCapabilities = {{
    {"kri", NamedKey::up},     {"kind", NamedKey::down}, {"kLFT", NamedKey::left},
    {"kRIT", NamedKey::right}, {"kHOM", NamedKey::home}, {"kEND", NamedKey::end},
    {"kPRV", NamedKey::pageUp}, {"kNXT", NamedKey::pageDown}, {"kIC", NamedKey::insert},
    {"kDC", NamedKey::del},
}};

// The extended capabilities name a modified key by a base and xterm's modifier
// parameter: kLFT5 is Ctrl+Left.
constexpr std::array<Capability, 10> extendedBases = {{
    {"kUP", NamedKey::up},     {"kDN", NamedKey::down},     {"kLFT", NamedKey::left},
    {"kRIT", NamedKey::right}, {"kHOM", NamedKey::home},    {"kEND", NamedKey::end},
    {"kPRV", NamedKey::pageUp}, {"kNXT", NamedKey::pageDown}, {"kIC", NamedKey::insert},
    {"kDC", NamedKey::del},
}};

// xterm numbers the modified function keys in groups of twelve after F12.
constexpr std::array<unsigned, 5> functionKeyGroups = {
    shiftModifier, ctrlModifier, ctrlModifier | shiftModifier, altModifier, altModifier | shiftModifier};

// The Linux console, rxvt and the VT220 number them F11 to F20 instead, with Shift+F3
// as F13; the decoder knows their sequences, and terminfo's kf13 and up would only
// mislabel them.
constexpr std::string_view vt220F13 = "\x1b[25~";

}  // namespace

std::vector<KeySequence> keySequencesFromCapabilities(const CapabilityLookup& lookup) {
    std::vector<KeySequence> list;
    // The bytes of unmodified keys, those of the CSI and SS3 form in either cursor-key
    // mode. Some entries give a modified key the bytes of a plain one (rxvt's kUP6 is
    // Esc O A, Up in application mode); the plain key wins.
    std::set<std::string> plainBytes;
    const auto takePlain = [&](const std::string& name, std::string key) {
        auto bytes = lookup(name);
        if (!bytes || bytes->empty()) return;
        plainBytes.insert(*bytes);
        if (bytes->size() == 3 && (*bytes)[0] == '\x1b' && ((*bytes)[1] == '[' || (*bytes)[1] == 'O'))
            plainBytes.insert(std::string{'\x1b', (*bytes)[1] == '[' ? 'O' : '[', (*bytes)[2]});
        list.push_back({std::move(*bytes), std::move(key)});
    };
    const auto takeModified = [&](const std::string& name, std::string key) {
        auto bytes = lookup(name);
        if (bytes && !bytes->empty() && !plainBytes.contains(*bytes))
            list.push_back({std::move(*bytes), std::move(key)});
    };

    for (int n = 1; n <= 12; ++n) takePlain("kf" + std::to_string(n), pcKey(functionKey(n), 0));
    for (const Capability& capability : plainCapabilities) takePlain(capability.name, pcKey(capability.key, 0));
    takePlain("kcbt", std::string{'\0', '\x0f'});
    takePlain("kent", "\r");

    if (const auto f13 = lookup("kf13"); !f13 || *f13 != vt220F13) {
        for (std::size_t group = 0; group < functionKeyGroups.size(); ++group) {
            for (int n = 1; n <= 12; ++n)
                takeModified("kf" + std::to_string(12 * (group + 1) + n),
                             pcKey(functionKey(n), functionKeyGroups[group]));
        }
    }
    for (const Capability& capability : shiftedCapabilities)
        takeModified(capability.name, pcKey(capability.key, shiftModifier));
    for (const Capability& base : extendedBases) {
        for (unsigned modifiers = 1; modifiers <= (shiftModifier | altModifier | ctrlModifier); ++modifiers)
            takeModified(base.name + std::to_string(1 + modifiers), pcKey(base.key, modifiers));
    }
    return list;
}

std::vector<KeySequence> terminfoKeySequences() {
    if (cur_term == nullptr) return {};
    return keySequencesFromCapabilities([](const std::string& name) -> std::optional<std::string> {
        const char* value = tigetstr(name.c_str());
        // tigetstr gives (char*)-1 for a name that is no string capability.
        if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace kwikup
