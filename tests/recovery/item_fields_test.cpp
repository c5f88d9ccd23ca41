// Every field of the item table, set to a value a new item does not hold, survives each place that
// copies items: a save and an open, undo and redo, duplicating, a recovery copy and the end-to-end
// suite's project tool. The cases go over the table, so a field that one of those places leaves
// out fails here.
#include "model/app_error.h"
#include "model/doc.h"
#include "model/item_fields.h"
#include "project/project_file.h"
#include "recovery/recovery_store.h"
#include "recovery/recovery_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace Qt::StringLiterals;

namespace {

QString nameOf(const auto& field)
{
    return QString::fromLatin1(field.name.data(), qsizetype(field.name.size()));
}

// A value for the field at `index` that the file may hold and a new item does not; variants
// differ, and so do fields.
QString sample(const TextField& field, int variant, std::size_t)
{
    return nameOf(field) + u"-"_s + QString::number(variant);
}

double sample(const NumberField& field, int variant, std::size_t index)
{
    const double initial = Item{}.*field.member;
    const double middle = field.low / 2 + field.high / 2;
    for (const double candidate :
         {7.5 + double(index) + 0.25 * variant, 1.0 / double(index + 2) + 0.125 * variant,
          middle + 0.125 * variant, middle}) {
        if (field.accepts(candidate) && candidate != initial &&
            !(field.fallback && candidate == *field.fallback))
            return candidate;
    }
    ADD_FAILURE() << "no sample for " << field.name;
    return initial;
}

// A flag has two values: the first variant holds the one a new item does not, the second the other.
bool sample(const BoolField& field, int variant, std::size_t)
{
    return variant == 0 ? !field.fallback : field.fallback;
}

Item sampleItem(int variant)
{
    Item item;
    forEachItemField([&](const auto& field, std::size_t index) {
        item.*field.member = sample(field, variant, index);
    });
    return item;
}

// `base` with only the field at `index` taken from `other`.
Item withField(Item base, const Item& other, std::size_t index)
{
    forEachItemField([&](const auto& field, std::size_t i) {
        if (i == index)
            base.*field.member = other.*field.member;
    });
    return base;
}

QList<Asset> assetsFor(const ItemList& items)
{
    QList<Asset> assets;
    QSet<QString> seen;
    for (const Item& item : items) {
        if (seen.contains(item.assetId))
            continue;
        seen.insert(item.assetId);
        assets.append(imageAsset(item.assetId.toLatin1().constData(),
                                 payload(char('a' + assets.size()), 500)));
    }
    return assets;
}

ProjectSnapshot snapshotOf(const ItemList& items)
{
    return ProjectSnapshot{u"Fields"_s, View{4, -2, 0.5}, items, assetsFor(items)};
}

// The JSON header of a project file's first part, and the first item in it.
QJsonObject headerOf(const QByteArray& head)
{
    return QJsonDocument::fromJson(head.sliced(HEADER_SIZE)).object();
}

QJsonObject firstItemOf(const QByteArray& head)
{
    return headerOf(head).value(u"items"_s).toArray().first().toObject();
}

struct ItemFields : testing::Test
{
    const ItemList items{sampleItem(0), sampleItem(1)};

    void SetUp() override
    {
        // Every field of the first holds something a new item does not, and the two items differ
        // in each.
        forEachItemField([&](const auto& field, std::size_t) {
            EXPECT_NE(items[0].*field.member, Item{}.*field.member) << field.name;
            EXPECT_NE(items[0].*field.member, items[1].*field.member) << field.name;
        });
    }
};

TEST_F(ItemFields, EveryFieldSurvivesASaveAndAnOpenAndIsWrittenAgainByteForByte)
{
    const QByteArray bytes = encodeProject(snapshotOf(items));
    const ProjectContent content = readProject(bytes, QString());
    EXPECT_EQ(content.items, items);

    ProjectSnapshot again{content.title, *content.view, content.items, {}};
    for (const StoredImage& image : content.images)
        again.assets.append(makeAsset(image.blob, image.width, image.height, image.id));
    EXPECT_EQ(encodeProject(again), bytes);
}

// A field is either required, making a stored item without it damage, or falls back to the value a
// new item holds, which the writer then leaves out.
TEST_F(ItemFields, AFieldAStoredItemLeavesOutIsDamageOrItsFallback)
{
    const QList<QByteArray> parts = encodeProjectParts(snapshotOf({items[0]}));
    const QJsonObject header = headerOf(parts.first());
    const QJsonObject stored = firstItemOf(parts.first());
    // The same file with the item's member `name` taken out; the images' offsets count from the
    // end of the header, so they stay right.
    const auto without = [&](const QString& name) {
        QJsonObject item = stored;
        item.remove(name);
        QJsonObject changed = header;
        changed.insert(u"items"_s, QJsonArray{item});
        const QByteArray json = QJsonDocument(changed).toJson(QJsonDocument::Compact);
        QByteArray out = parts.first().first(12);
        for (int i = 0; i < 4; ++i)
            out.append(char((json.size() >> (8 * i)) & 0xff));
        out.append(json);
        for (const QByteArray& image : parts.mid(1))
            out.append(image);
        return out;
    };
    forEachItemField([&](const auto& field, std::size_t index) {
        ASSERT_TRUE(stored.contains(nameOf(field))) << field.name;
        const QByteArray left = without(nameOf(field));
        const auto expectFallback = [&](const auto& fallback) {
            Item atFallback = withField(items[0], Item{}, index);
            EXPECT_EQ(Item{}.*field.member, fallback) << field.name;
            // A whole width or height from a crop that starts inside the image reaches past it.
            if (!settleItemFields(atFallback)) {
                EXPECT_THROW(readProject(left, QString()), AppError) << field.name;
                return;
            }
            EXPECT_EQ(readProject(left, QString()).items, ItemList{atFallback}) << field.name;
            const QByteArray written = encodeProjectParts(snapshotOf({atFallback})).first();
            EXPECT_FALSE(firstItemOf(written).contains(nameOf(field))) << field.name;
        };
        if constexpr (IS_BOOL_FIELD<decltype(field)>) {
            expectFallback(field.fallback);
            return;
        } else if constexpr (IS_NUMBER_FIELD<decltype(field)>) {
            if (field.fallback) {
                expectFallback(*field.fallback);
                return;
            }
        }
        EXPECT_THROW(readProject(left, QString()), AppError) << field.name;
    });
}

// Each field changed alone and changed back, with the item kept in place and with it moved as
// well. The history keeps every step but the newest as its difference from the next newer one,
// and a moved run of items as one offset, so a field it does not compare comes back from the
// newer list: the two steps make both undo and redo rebuild a list from such a difference.
TEST_F(ItemFields, UndoAndRedoBringBackEachFieldChangedAlone)
{
    const Item neighbour = [&] {
        Item item = items[0];
        item.id = u"neighbour"_s;
        return item;
    }();
    for (std::size_t index = 0; index < ITEM_FIELD_COUNT; ++index) {
        for (const bool moved : {false, true}) {
            Item changed = withField(items[0], items[1], index);
            Item movedNeighbour = neighbour;
            if (moved) {
                changed.x += 3;
                changed.y -= 2;
                movedNeighbour.x += 3;
                movedNeighbour.y -= 2;
            }
            const ItemList before{neighbour, items[0]};
            const ItemList after{movedNeighbour, changed};
            const std::string what =
                "field " + std::to_string(index) + (moved ? " and a move" : "");
            Doc doc(u"History"_s);
            doc.setItems(before);
            doc.edit([&](const ItemList&) { return after; });
            doc.edit([&](const ItemList&) { return before; });
            for (const ItemList& expected : {after, before}) {
                doc.undo();
                EXPECT_EQ(doc.items(), expected) << "undo, " << what;
            }
            for (const ItemList& expected : {after, before}) {
                doc.redo();
                EXPECT_EQ(doc.items(), expected) << "redo, " << what;
            }
        }
    }
}

TEST_F(ItemFields, ADuplicateKeepsEveryFieldButItsIdAndItsPosition)
{
    Doc doc(u"Duplicate"_s);
    doc.setItems({items[0]});
    doc.select({items[0].id});
    doc.duplicateSelected();
    ASSERT_EQ(doc.items().size(), 2);
    const Item& original = doc.items()[0];
    const Item& copy = doc.items()[1];
    const double offset = 24 / doc.view().zoom;
    forEachItemField([&](const auto& field, std::size_t) {
        const auto& was = original.*field.member;
        const auto& is = copy.*field.member;
        if constexpr (IS_TEXT_FIELD<decltype(field)>) {
            if (field.role == FieldRole::Id)
                EXPECT_TRUE(!is.isEmpty() && is != was) << field.name;
            else
                EXPECT_EQ(is, was) << field.name;
        } else if constexpr (IS_NUMBER_FIELD<decltype(field)>) {
            EXPECT_EQ(is, field.role == FieldRole::Position ? was + offset : was) << field.name;
        } else {
            EXPECT_EQ(is, was) << field.name;
        }
    });
}

TEST_F(ItemFields, ARecoveryCopyKeepsEveryField)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/recovery"_s;
    {
        RecoveryStore store(folder);
        ASSERT_TRUE(store.ready());
        store.update(
            {RecoveryCopy{u"d1"_s, QString(), snapshotOf(items), std::nullopt, std::nullopt}},
            {u"d1"_s});
    }
    RecoveryStore next(folder);
    const QList<Leftover> leftovers = next.claimLeftovers();
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_EQ(next.load(leftovers.first()).content.items, items);
}

TEST_F(ItemFields, TheProjectToolDumpsEveryField)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/fields.olvarent"_s;
    writeFile(path, encodeProject(snapshotOf(items)));
    QProcess tool;
    tool.start(QStringLiteral(OLVARENT_PROJECT_TOOL), {u"dump"_s, path});
    ASSERT_TRUE(tool.waitForFinished(30'000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonArray dumped =
        QJsonDocument::fromJson(tool.readAllStandardOutput()).object().value(u"items"_s).toArray();
    ASSERT_EQ(dumped.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject entry = dumped[i].toObject();
        forEachItemField([&](const auto& field, std::size_t) {
            const QJsonValue value = entry.value(nameOf(field));
            if constexpr (IS_TEXT_FIELD<decltype(field)>)
                EXPECT_EQ(value.toString(), items[i].*field.member) << field.name;
            else if constexpr (IS_BOOL_FIELD<decltype(field)>)
                EXPECT_EQ(value.toBool(), items[i].*field.member) << field.name;
            else
                EXPECT_EQ(value.toDouble(), items[i].*field.member) << field.name;
        });
    }
}

} // namespace
