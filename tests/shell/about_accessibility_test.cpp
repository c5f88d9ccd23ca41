/*
 * Looks at the about dialog through Qt's accessibility interfaces, as a screen reader would. The
 * fixture shows the dialog inside a window, with a fake bridge that records opened links. One test
 * flattens the accessible tree into a list of roles and names and compares it with the expected
 * reading order; the other finds the link and triggers its press action without a mouse.
 */
#include "app_identity.h"
#include "support/fake_bridge.h"
#include "ui/shell/about_dialog.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Read
{
    QAccessible::Role role;
    QString name;

    // Equality lets whole lists be compared at once, and the stream operator lets a failed
    // comparison print readable entries.
    friend bool operator==(const Read&, const Read&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Read& read)
    {
        return out << int(read.role) << " \"" << read.name.toStdString() << '"';
    }
};

// What a reader walking the tree presents, in order: every visible object without children, as
// its role and name. Objects reported invisible are skipped with all they hold.
void walk(QAccessibleInterface* node, QList<Read>& reads)
{
    // Returns before looking at the children, so a hidden container takes its whole subtree out of
    // the result.
    if (node->state().invisible)
        return;
    // Only leaves are recorded. The name of an object with children never reaches the list, which
    // is why the dialog's own name is checked apart from it.
    if (node->childCount() == 0) {
        reads.append({node->role(), node->text(QAccessible::Name)});
        return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), reads);
}

class AboutForReaders : public testing::Test
{
protected:
    AboutForReaders()
    {
        m_window.resize(800, 600);
        m_dialog = new AboutDialog(m_bridge, 2031, &m_window);
        m_dialog->setVersion(u"1.2.3"_s);
        m_dialog->show();
        m_window.show();
    }

    QAccessibleInterface* reader() const { return QAccessible::queryAccessibleInterface(m_dialog); }

    // Declared before the window so that it is destroyed after it: the window deletes the dialog,
    // its child, and the dialog holds on to the bridge.
    FakeBridge m_bridge;
    QWidget m_window;
    AboutDialog* m_dialog = nullptr;
};

TEST_F(AboutForReaders, IsADialogOverItsBoxWhoseTextsReadInOrder)
{
    // The tree leaves out what is not visible and the box is compared in screen coordinates, so
    // the window has to be up first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    const QString product = QString::fromUtf8(APP_PRODUCT_NAME);
    const QString maker = QString::fromUtf8(APP_MAKER_NAME);
    QAccessibleInterface* dialog = reader();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), product);
    // The veil around the box is nothing to read.
    const QRect box = m_dialog->boxRect();
    // The dialog widget covers more than its box, so the box is moved to screen coordinates by
    // hand for the comparison.
    EXPECT_EQ(dialog->rect(), QRect(m_dialog->mapToGlobal(box.topLeft()), box.size()));

    QList<Read> reads;
    walk(dialog, reads);
    const QList<Read> expected = {
        {QAccessible::StaticText, product},
        {QAccessible::StaticText, u"Version 1.2.3"_s},
        {QAccessible::StaticText, u"Free for everyone"_s},
        {QAccessible::StaticText, u"Paste, arrange, resize and zoom images on an infinite board.\n"
                                  u"Works completely offline. No account, no ads."_s},
        {QAccessible::StaticText, u"Made by "_s + maker},
        {QAccessible::StaticText, u"Founder of"_s},
        {QAccessible::Link, QString::fromUtf8(APP_COMPANY_NAME)},
        {QAccessible::StaticText, u"\u00a9 2031 "_s + maker},
        {QAccessible::Button, u"Close"_s},
    };
    EXPECT_EQ(reads, expected);
}

TEST_F(AboutForReaders, TheLinkCarriesItsAddressAndAPressOpensIt)
{
    QAccessibleInterface* link = nullptr;
    for (QWidget* widget : m_dialog->findChildren<QWidget*>()) {
        // Can be null for a widget, hence the test before its role is read.
        QAccessibleInterface* candidate = QAccessible::queryAccessibleInterface(widget);
        if (candidate && candidate->role() == QAccessible::Link)
            link = candidate;
    }
    ASSERT_NE(link, nullptr);
    const QString website = QString::fromUtf8(APP_WEBSITE);
    EXPECT_EQ(link->text(QAccessible::Name), QString::fromUtf8(APP_COMPANY_NAME));
    EXPECT_EQ(link->text(QAccessible::Description), website);
    EXPECT_TRUE(link->state().linked);
    QAccessibleActionInterface* actions = link->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Shows that nothing was opened before, so the address found below comes from the press
    // action.
    EXPECT_TRUE(m_bridge.openedLinks.isEmpty());
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m_bridge.openedLinks, QStringList{website});
}

} // namespace
