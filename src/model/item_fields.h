// The fields of an item in one table: for each its member, its name in a project file, how a stored
// value is checked, what an item holds when its file leaves the field out, and what the field is
// to the undo history and to edits that copy items. Constant data; any thread. The project reader
// and writer, the history's comparison and the tests' project tool go over it with
// forEachItemField(), which unrolls at compile time into the same work as fields written out by
// hand: a new field is one row here, plus its drawing.
#pragma once

#include "model/item.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// What a field is to the history's difference encoding and to duplicating. The id pairs an older
// item with a newer one and is never copied; the position is what a move changes, by one offset
// for a whole run of items; every other field must hold the same value for an item to count as
// moved. The asset is the image shown, which the reader shares between the items of one image.
enum class FieldRole { Id, Asset, Position, Other };

// A text field: always stored, any string.
struct TextField
{
    QString Item::*member;
    std::string_view name;
    FieldRole role = FieldRole::Other;
};

// A number field: stored as a finite number from `low` to `high` (`low` itself refused when
// `lowExcluded`, `high` when `highExcluded`).
struct NumberField
{
    double Item::*member;
    std::string_view name;
    FieldRole role = FieldRole::Other;
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool lowExcluded = false;
    bool highExcluded = false;
    // What an item holds when its file has no value (or null) for the field, and what the writer
    // then leaves out; none when every stored item must have it. Equal to the member's initial
    // value in Item, so that a new item holds it too.
    std::optional<double> fallback = std::nullopt;

    bool accepts(double value) const
    {
        return std::isfinite(value) && (lowExcluded ? value > low : value >= low) &&
               (highExcluded ? value < high : value <= high);
    }
};

// A flag: stored as true or false, left out at its fallback.
struct BoolField
{
    bool Item::*member;
    std::string_view name;
    FieldRole role = FieldRole::Other;
    bool fallback = false;
};

// In the order the writer writes them.
inline constexpr std::tuple ITEM_FIELDS{
    TextField{.member = &Item::id, .name = "id", .role = FieldRole::Id},
    TextField{.member = &Item::assetId, .name = "assetId", .role = FieldRole::Asset},
    NumberField{.member = &Item::x, .name = "x", .role = FieldRole::Position},
    NumberField{.member = &Item::y, .name = "y", .role = FieldRole::Position},
    // A box of no size, or of a negative one, is no image on a board.
    NumberField{.member = &Item::w, .name = "w", .low = 0, .lowExcluded = true},
    NumberField{.member = &Item::h, .name = "h", .low = 0, .lowExcluded = true},
    // How the image shows in its box, each left out of the file while at its fallback, so that a
    // board that never uses them is written as before they existed. A reader that does not know
    // them shows the plain image in the same box.
    NumberField{.member = &Item::rotation,
                .name = "rotation",
                .low = 0,
                .high = 360,
                .highExcluded = true,
                .fallback = 0},
    NumberField{.member = &Item::cropX,
                .name = "cropX",
                .low = 0,
                .high = 1,
                .highExcluded = true,
                .fallback = 0},
    NumberField{.member = &Item::cropY,
                .name = "cropY",
                .low = 0,
                .high = 1,
                .highExcluded = true,
                .fallback = 0},
    NumberField{.member = &Item::cropW,
                .name = "cropW",
                .low = 0,
                .high = 1,
                .lowExcluded = true,
                .fallback = 1},
    NumberField{.member = &Item::cropH,
                .name = "cropH",
                .low = 0,
                .high = 1,
                .lowExcluded = true,
                .fallback = 1},
    NumberField{.member = &Item::opacity, .name = "opacity", .low = 0.1, .high = 1, .fallback = 1},
    BoolField{.member = &Item::flipX, .name = "flipX"},
    BoolField{.member = &Item::flipY, .name = "flipY"},
    BoolField{.member = &Item::grey, .name = "grey"},
};

inline constexpr std::size_t ITEM_FIELD_COUNT = std::tuple_size_v<decltype(ITEM_FIELDS)>;

// Calls visit(field, index) for each row in order, the index being the row's place in the table.
template <typename Visit> constexpr void forEachItemField(Visit&& visit)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (visit(std::get<I>(ITEM_FIELDS), I), ...);
    }
    (std::make_index_sequence<ITEM_FIELD_COUNT>{});
}

template <typename Field>
inline constexpr bool IS_TEXT_FIELD = std::is_same_v<std::decay_t<Field>, TextField>;
template <typename Field>
inline constexpr bool IS_NUMBER_FIELD = std::is_same_v<std::decay_t<Field>, NumberField>;
template <typename Field>
inline constexpr bool IS_BOOL_FIELD = std::is_same_v<std::decay_t<Field>, BoolField>;

// Whether every field that has a fallback holds it: the item shows its whole image upright,
// unmirrored, opaque and in colour, as an item did before those fields existed.
inline bool showsPlainly(const Item& item)
{
    bool plain = true;
    forEachItemField([&](const auto& field, std::size_t) {
        if constexpr (IS_BOOL_FIELD<decltype(field)>)
            plain = plain && item.*field.member == field.fallback;
        else if constexpr (IS_NUMBER_FIELD<decltype(field)>)
            plain = plain && (!field.fallback || item.*field.member == *field.fallback);
    });
    return plain;
}

// How far a stored crop may reach past the image's edge and still be taken as meeting it: the
// sum of two fractions rounds, so a crop to the right edge may come out a little over 1.
inline constexpr double CROP_SLACK = 1e-9;

// Settles the rules between fields that no one row can check: the crop lies within the image.
// A crop a rounding past the edge is brought back to it; false for one that lies beyond.
inline bool settleItemFields(Item& item)
{
    const auto settle = [](double start, double& length) {
        if (start + length <= 1)
            return true;
        if (start + length > 1 + CROP_SLACK)
            return false;
        length = 1 - start;
        return length > 0;
    };
    return settle(item.cropX, item.cropW) && settle(item.cropY, item.cropH);
}

// The place in the table of the field stored under `name`, or -1 when no field is.
constexpr int itemFieldIndex(std::string_view name)
{
    int found = -1;
    forEachItemField([&](const auto& field, std::size_t index) {
        if (found < 0 && field.name == name)
            found = int(index);
    });
    return found;
}

namespace item_fields_detail {

constexpr int countRole(FieldRole role)
{
    int count = 0;
    forEachItemField([&](const auto& field, std::size_t) { count += field.role == role ? 1 : 0; });
    return count;
}

constexpr bool positionIsXAndY()
{
    bool only = true;
    forEachItemField([&](const auto& field, std::size_t) {
        if constexpr (IS_NUMBER_FIELD<decltype(field)>) {
            if (field.role == FieldRole::Position)
                only = only && (field.member == &Item::x || field.member == &Item::y);
        } else if constexpr (IS_BOOL_FIELD<decltype(field)>) {
            only = only && field.role != FieldRole::Position;
        }
    });
    return only;
}

constexpr bool idAndAssetAreTexts()
{
    bool texts = true;
    forEachItemField([&](const auto& field, std::size_t) {
        if constexpr (!IS_TEXT_FIELD<decltype(field)>)
            texts = texts && field.role != FieldRole::Id && field.role != FieldRole::Asset;
    });
    return texts;
}

} // namespace item_fields_detail

// What the reader, the writer and the history take for granted of the table.
static_assert(item_fields_detail::countRole(FieldRole::Id) == 1, "an item has one id");
static_assert(item_fields_detail::countRole(FieldRole::Asset) == 1, "an item shows one asset");
static_assert(item_fields_detail::idAndAssetAreTexts(), "ids are texts");
static_assert(item_fields_detail::countRole(FieldRole::Position) == 2 &&
                  item_fields_detail::positionIsXAndY(),
              "a move offsets x and y");
