#pragma once

#include <lv2/atom/atom.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

/** Bounded reading of the atoms a host hands over.

    The LV2 utility iterators stop at the first event or property that starts
    past the end, but read whatever its header says follows. A host (or a bug
    in one) can declare a body that runs past its container, so every read
    here is bounded twice: by the container's size and by the atom's own
    declared size. Anything that does not fit ends the walk: the rest of a
    broken sequence is not guessed at. Real-time safe: no allocation. */
namespace orv::lv2::atoms
{
/** A size rounded up to the 8-byte steps atoms are laid out in. */
constexpr std::size_t padded(std::size_t size) noexcept { return (size + 7u) & ~static_cast<std::size_t>(7u); }

/** Calls `visit(const LV2_Atom_Event&)` for each event of the sequence that
    lies wholly within it, in order. */
template <typename Visit>
void forEachEvent(const LV2_Atom_Sequence& sequence, Visit&& visit) noexcept
{
    const std::uint32_t size = sequence.atom.size; // the body's size
    if (size < sizeof(LV2_Atom_Sequence_Body))
        return;
    const auto* base = reinterpret_cast<const std::uint8_t*>(&sequence.body);
    std::size_t at = sizeof(LV2_Atom_Sequence_Body);
    while (size - at >= sizeof(LV2_Atom_Event))
    {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(base + at);
        if (event->body.size > size - at - sizeof(LV2_Atom_Event))
            return;
        visit(*event);
        at += padded(sizeof(LV2_Atom_Event) + event->body.size);
        if (at >= size)
            return;
    }
}

/** The object's type (otype), or 0 when its body is too short to hold one. */
inline std::uint32_t objectType(const LV2_Atom& atom) noexcept
{
    if (atom.size < sizeof(LV2_Atom_Object_Body))
        return 0;
    return reinterpret_cast<const LV2_Atom_Object&>(atom).body.otype;
}

/** The value of the object's first property with this key that lies wholly
    within the object, or null. */
inline const LV2_Atom* property(const LV2_Atom& object, std::uint32_t key) noexcept
{
    const std::uint32_t size = object.size;
    if (size < sizeof(LV2_Atom_Object_Body))
        return nullptr;
    const auto* base = reinterpret_cast<const std::uint8_t*>(&object + 1);
    std::size_t at = sizeof(LV2_Atom_Object_Body);
    while (size - at >= sizeof(LV2_Atom_Property_Body))
    {
        const auto* entry = reinterpret_cast<const LV2_Atom_Property_Body*>(base + at);
        if (entry->value.size > size - at - sizeof(LV2_Atom_Property_Body))
            return nullptr;
        if (entry->key == key)
            return &entry->value;
        at += padded(sizeof(LV2_Atom_Property_Body) + entry->value.size);
        if (at >= size)
            return nullptr;
    }
    return nullptr;
}

/** The atom's body as a T, when the atom declares at least that many bytes. */
template <typename T>
bool readBody(const LV2_Atom& atom, T& value) noexcept
{
    if (atom.size < sizeof(T))
        return false;
    std::memcpy(&value, &atom + 1, sizeof(T));
    return true;
}
} // namespace orv::lv2::atoms
