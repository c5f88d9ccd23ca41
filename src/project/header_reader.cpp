#include "project/header_reader.h"

#include "model/app_error.h"
#include "model/item_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

using nlohmann::json;

namespace {

[[noreturn]] void damaged()
{
    throw AppError(QStringLiteral("The project file is damaged."));
}

// One member's value as the last of its records left it (a later member of the same name replaces
// an earlier one, as in any JSON object). Numbers keep the form they were written in, which
// decides whether a byte count is whole.
struct Value
{
    enum class Kind {
        Missing,
        Null,
        String,
        Unsigned,
        Integer,
        Float,
        Bool,
        Other,
    };
    Kind kind = Kind::Missing;
    bool flag = false;
    std::uint64_t whole = 0;
    std::int64_t signedWhole = 0;
    double number = 0;
    std::string text;

    static Value of(Kind kind)
    {
        Value value;
        value.kind = kind;
        return value;
    }
    bool isNumber() const
    {
        return kind == Kind::Unsigned || kind == Kind::Integer || kind == Kind::Float;
    }
    double asDouble() const
    {
        switch (kind) {
        case Kind::Unsigned:
            return double(whole);
        case Kind::Integer:
            return double(signedWhole);
        default:
            return number;
        }
    }
};

// A number that may be missing or null but otherwise must be a number.
const Value* optionalNumber(const Value& value)
{
    if (value.kind == Value::Kind::Missing || value.kind == Value::Kind::Null)
        return nullptr;
    if (!value.isNumber())
        damaged();
    return &value;
}

double requiredNumber(const Value& value)
{
    const Value* number = optionalNumber(value);
    if (number == nullptr)
        damaged();
    return number->asDouble();
}

// A number that places something on the board. JSON has no infinity, and a literal beyond the
// range of a double is refused by the JSON reader itself.
double requiredFinite(const Value& value)
{
    const double number = requiredNumber(value);
    if (!std::isfinite(number))
        damaged();
    return number;
}

// An item's number field as its row in the item table allows it.
double storedNumber(const NumberField& field, const Value& value)
{
    const Value* number = optionalNumber(value);
    if (number == nullptr) {
        if (!field.fallback)
            damaged();
        return *field.fallback;
    }
    const double stored = number->asDouble();
    if (!field.accepts(stored))
        damaged();
    return stored;
}

// An item's flag as its row allows it: true, false, or missing or null for its fallback.
bool storedFlag(const BoolField& field, const Value& value)
{
    if (value.kind == Value::Kind::Missing || value.kind == Value::Kind::Null)
        return field.fallback;
    if (value.kind != Value::Kind::Bool)
        damaged();
    return value.flag;
}

// An image's natural size as stored: 0 is a picture without a size of its own (an SVG without
// width or height), a negative size none at all.
double requiredNaturalSide(const Value& value)
{
    const double number = requiredFinite(value);
    if (number < 0)
        damaged();
    return number;
}

const std::string& requiredString(const Value& value)
{
    if (value.kind != Value::Kind::String)
        damaged();
    return value.text;
}

// A byte count or position: a whole number from 0 up to the file's size.
qsizetype byteCount(const Value& value, qsizetype fileSize)
{
    if (optionalNumber(value) == nullptr)
        damaged();
    switch (value.kind) {
    case Value::Kind::Unsigned:
        if (value.whole > quint64(fileSize))
            damaged();
        return qsizetype(value.whole);
    case Value::Kind::Integer:
        if (value.signedWhole < 0 || value.signedWhole > fileSize)
            damaged();
        return qsizetype(value.signedWhole);
    default:
        if (!(value.number >= 0) || value.number > double(fileSize) ||
            std::trunc(value.number) != value.number)
            damaged();
        return qsizetype(value.number);
    }
}

// Where in the header a value is met.
enum class Place {
    Root,   // the header itself
    Member, // a member of the header
    View,   // a member of the view
    Items,  // an element of the item list
    Item,   // a member of an item
    Assets, // an element of the asset list
    Asset,  // a member of an asset record
};

enum class Member {
    Title,
    View,
    Items,
    Assets,
    Other,
};

// The reader's events, in file order. Damage is noted, not thrown, until the text has been read
// to its end; a member that a later one of the same name replaces takes its damage with it.
class HeaderEvents final : public nlohmann::json_sax<json>
{
public:
    HeaderEvents(qint64 dataStart, qsizetype fileSize)
        : m_dataStart(dataStart), m_fileSize(fileSize)
    {}

    HeaderContent finish()
    {
        if (!m_rootIsObject || m_titleDamaged || m_viewDamaged || m_itemsDamaged || m_assetsDamaged)
            damaged();
        m_content.view = m_view;
        // Items whose asset is not stored are left out, judged once per asset id.
        std::vector<bool> stored(m_assetIds.size());
        for (const auto& [text, known] : m_assetIds)
            stored[known.index] = m_content.imageIndex.contains(known.id);
        ItemList& items = m_content.items;
        qsizetype kept = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!stored[m_itemAssets[std::size_t(i)]])
                continue;
            if (kept != i)
                items[kept] = std::move(items[i]);
            ++kept;
        }
        items.resize(kept);
        return std::move(m_content);
    }

    bool null() override { return scalar(Value::of(Value::Kind::Null)); }
    bool boolean(bool value) override
    {
        Value v = Value::of(Value::Kind::Bool);
        v.flag = value;
        return scalar(std::move(v));
    }
    bool number_integer(number_integer_t value) override
    {
        Value v = Value::of(Value::Kind::Integer);
        v.signedWhole = value;
        return scalar(std::move(v));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        Value v = Value::of(Value::Kind::Unsigned);
        v.whole = value;
        return scalar(std::move(v));
    }
    bool number_float(number_float_t value, const string_t&) override
    {
        Value v = Value::of(Value::Kind::Float);
        v.number = value;
        return scalar(std::move(v));
    }
    bool string(string_t& value) override
    {
        Value v = Value::of(Value::Kind::String);
        v.text = std::move(value);
        return scalar(std::move(v));
    }
    bool binary(binary_t&) override { return scalar(Value::of(Value::Kind::Other)); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        if (m_skipped > 0)
            return true;
        m_key = std::move(name);
        if (place() == Place::Member)
            beginMember();
        return true;
    }

    // The JSON library's own text names its grammar and positions in the header, which tell the
    // user nothing: a header that is not JSON is damaged like any other.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        damaged();
    }

private:
    Place place() const { return m_places.empty() ? Place::Root : m_places.back(); }

    // A member of the header begins: it replaces whatever an earlier one of its name held.
    void beginMember()
    {
        m_member = m_key == "title"    ? Member::Title
                   : m_key == "view"   ? Member::View
                   : m_key == "items"  ? Member::Items
                   : m_key == "assets" ? Member::Assets
                                       : Member::Other;
        switch (m_member) {
        case Member::Title:
            m_titleDamaged = false;
            m_content.title.clear();
            break;
        case Member::View:
            m_viewDamaged = false;
            m_view.reset();
            break;
        case Member::Items:
            m_itemsDamaged = false;
            m_content.items.clear();
            m_itemAssets.clear();
            break;
        case Member::Assets:
            m_assetsDamaged = false;
            m_content.images.clear();
            m_content.places.clear();
            m_content.imageIndex.clear();
            break;
        case Member::Other:
            break;
        }
    }

    // The record member a value goes into, or none when the record does not read it.
    Value* field()
    {
        switch (place()) {
        case Place::View:
            return m_key == "x"      ? &m_record[0]
                   : m_key == "y"    ? &m_record[1]
                   : m_key == "zoom" ? &m_record[2]
                                     : nullptr;
        case Place::Item: {
            const int index = itemFieldIndex(m_key);
            return index < 0 ? nullptr : &m_record[index];
        }
        case Place::Asset:
            return m_key == "id"       ? &m_record[0]
                   : m_key == "mime"   ? &m_record[1]
                   : m_key == "width"  ? &m_record[2]
                   : m_key == "height" ? &m_record[3]
                   : m_key == "offset" ? &m_record[4]
                   : m_key == "length" ? &m_record[5]
                                       : nullptr;
        default:
            return nullptr;
        }
    }

    // A value that is not an object or array, or (as Other) one that is.
    bool scalar(Value value)
    {
        if (m_skipped > 0)
            return true;
        switch (place()) {
        case Place::Root:
            break;
        case Place::Member:
            memberValue(value);
            break;
        case Place::Items:
            m_itemsDamaged = true;
            break;
        case Place::Assets:
            m_assetsDamaged = true;
            break;
        case Place::View:
        case Place::Item:
        case Place::Asset:
            if (Value* slot = field())
                *slot = std::move(value);
            break;
        }
        return true;
    }

    // A header member's value other than an object or array being entered.
    void memberValue(const Value& value)
    {
        const bool isNull = value.kind == Value::Kind::Null;
        switch (m_member) {
        case Member::Title:
            if (value.kind == Value::Kind::String)
                m_content.title = QString::fromStdString(value.text);
            else if (!isNull)
                m_titleDamaged = true;
            break;
        case Member::View:
            m_viewDamaged = !isNull;
            break;
        case Member::Items:
            m_itemsDamaged = !isNull;
            break;
        case Member::Assets:
            m_assetsDamaged = !isNull;
            break;
        case Member::Other:
            break;
        }
    }

    bool open(bool object)
    {
        if (m_skipped > 0) {
            ++m_skipped;
            return true;
        }
        const std::optional<Place> inside = entered(object);
        if (!inside) {
            m_skipped = 1;
            return true;
        }
        m_places.push_back(*inside);
        // A record's values are told apart by their kind alone, so forgetting the last record is
        // marking each slot missing; its text is replaced when a string is next stored there.
        if (*inside == Place::View || *inside == Place::Item || *inside == Place::Asset) {
            for (Value& value : m_record)
                value.kind = Value::Kind::Missing;
        }
        return true;
    }

    // Where an object or array that begins here leads; none when nothing in it is read.
    std::optional<Place> entered(bool object)
    {
        switch (place()) {
        case Place::Root:
            m_rootIsObject = object;
            return object ? std::optional(Place::Member) : std::nullopt;
        case Place::Member:
            switch (m_member) {
            case Member::Title:
                m_titleDamaged = true;
                return std::nullopt;
            case Member::View:
                m_viewDamaged = !object;
                return object ? std::optional(Place::View) : std::nullopt;
            case Member::Items:
                m_itemsDamaged = object;
                return object ? std::nullopt : std::optional(Place::Items);
            case Member::Assets:
                m_assetsDamaged = object;
                return object ? std::nullopt : std::optional(Place::Assets);
            case Member::Other:
                return std::nullopt;
            }
            return std::nullopt;
        case Place::Items:
            m_itemsDamaged |= !object;
            return object ? std::optional(Place::Item) : std::nullopt;
        case Place::Assets:
            m_assetsDamaged |= !object;
            return object ? std::optional(Place::Asset) : std::nullopt;
        case Place::View:
        case Place::Item:
        case Place::Asset:
            if (Value* slot = field())
                *slot = Value::of(Value::Kind::Other);
            return std::nullopt;
        }
        return std::nullopt;
    }

    bool close()
    {
        if (m_skipped > 0) {
            --m_skipped;
            return true;
        }
        const Place closed = place();
        m_places.pop_back();
        try {
            if (closed == Place::View)
                m_view = readView();
            else if (closed == Place::Item)
                readItem();
            else if (closed == Place::Asset)
                readAsset();
        } catch (const AppError&) {
            (closed == Place::View   ? m_viewDamaged
             : closed == Place::Item ? m_itemsDamaged
                                     : m_assetsDamaged) = true;
        }
        return true;
    }

    std::optional<View> readView() const
    {
        const Value* x = optionalNumber(m_record[0]);
        const Value* y = optionalNumber(m_record[1]);
        const Value* zoom = optionalNumber(m_record[2]);
        if (zoom == nullptr || !(zoom->asDouble() > 0))
            return std::nullopt;
        if (x == nullptr || y == nullptr)
            damaged();
        const View stored{x->asDouble(), y->asDouble(), zoom->asDouble()};
        if (!std::isfinite(stored.x) || !std::isfinite(stored.y) || !std::isfinite(stored.zoom))
            damaged();
        return stored;
    }

    void readItem()
    {
        Item item;
        const std::string* assetId = nullptr;
        forEachItemField([&](const auto& field, std::size_t index) {
            if constexpr (IS_TEXT_FIELD<decltype(field)>) {
                const std::string& text = requiredString(m_record[index]);
                if (field.role == FieldRole::Asset)
                    assetId = &text;
                else
                    item.*field.member = QString::fromStdString(text);
            } else if constexpr (IS_BOOL_FIELD<decltype(field)>) {
                item.*field.member = storedFlag(field, m_record[index]);
            } else {
                item.*field.member = storedNumber(field, m_record[index]);
            }
        });
        if (!settleItemFields(item))
            damaged();
        // A board shows few images many times: their items share one copy of each asset id.
        auto known = m_assetIds.find(*assetId);
        if (known == m_assetIds.end()) {
            const AssetId added{QString::fromStdString(*assetId), m_assetIds.size()};
            known = m_assetIds.emplace(*assetId, added).first;
        }
        item.assetId = known->second.id;
        m_content.items.append(std::move(item));
        m_itemAssets.push_back(known->second.index);
    }

    void readAsset()
    {
        const QString id = QString::fromStdString(requiredString(m_record[0]));
        const Value& mime = m_record[1];
        if (mime.kind != Value::Kind::Missing && mime.kind != Value::Kind::Null &&
            mime.kind != Value::Kind::String)
            damaged();
        const double width = requiredNaturalSide(m_record[2]);
        const double height = requiredNaturalSide(m_record[3]);
        const qsizetype offset = byteCount(m_record[4], m_fileSize);
        const qsizetype length = byteCount(m_record[5], m_fileSize);
        const quint64 start = m_dataStart + quint64(offset);
        if (start + quint64(length) > quint64(m_fileSize))
            damaged();
        StoredImage image{id,
                          Blob{QByteArray(), mime.kind == Value::Kind::String
                                                 ? QString::fromStdString(mime.text)
                                                 : QString()},
                          width, height};
        const ByteRange range{qsizetype(start), length};
        const auto known = m_content.imageIndex.constFind(id);
        if (known != m_content.imageIndex.constEnd()) {
            m_content.images[*known] = std::move(image);
            m_content.places[*known] = range;
        } else {
            m_content.imageIndex.insert(id, m_content.images.size());
            m_content.images.append(std::move(image));
            m_content.places.append(range);
        }
    }

    const qint64 m_dataStart;
    const qsizetype m_fileSize;
    HeaderContent m_content;
    std::optional<View> m_view;
    std::vector<Place> m_places;
    // Depth within a value whose content nothing reads.
    std::size_t m_skipped = 0;
    std::string m_key;
    Member m_member = Member::Other;
    // The members of the view, item or asset being read, in the order field() gives them: an
    // item's in the order of its table.
    Value m_record[std::max<std::size_t>(6, ITEM_FIELD_COUNT)];
    // The distinct asset ids of the items, numbered in order of first use, and each item's number.
    struct AssetId
    {
        QString id;
        std::size_t index = 0;
    };
    std::unordered_map<std::string, AssetId> m_assetIds;
    std::vector<std::size_t> m_itemAssets;
    bool m_rootIsObject = false;
    bool m_titleDamaged = false;
    bool m_viewDamaged = false;
    bool m_itemsDamaged = false;
    bool m_assetsDamaged = false;
};

} // namespace

HeaderContent readHeaderJson(const char* begin, const char* end, qint64 dataStart,
                             qsizetype fileSize)
{
    HeaderEvents events(dataStart, fileSize);
    json::sax_parse(begin, end, &events);
    return events.finish();
}
