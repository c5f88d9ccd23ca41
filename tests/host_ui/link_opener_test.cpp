/*
 * Runs isAllowedLink over a table of addresses and then over unusual spellings of the site itself.
 * The rule that emerges is that the address must equal the site or continue it with "/".
 */
#include "host/link_opener.h"
#include "host_ui/ui_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LinkOpener, AllowsOnlyTheSiteAndPagesUnderIt)
{
    const QString site = u"https://olvarent.example"_s;
    const struct
    {
        QString url;
        bool allowed;
    } cases[] = {
        {u"https://olvarent.example"_s, true},
        {u"https://olvarent.example/"_s, true},
        {u"https://olvarent.example/a/b"_s, true},
        {u"https://olvarent.example/a?b=c#d"_s, true},
        {u"https://olvarent.example.evil.com"_s, false},
        {u"https://olvarent.example.evil.com/"_s, false},
        {u"https://olvarent.exampleX"_s, false},
        {u"https://olvarent.example:8080/"_s, false},
        {u"https://olvarent.example?x=1"_s, false},
        {u"http://olvarent.example/"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"https://olvarent.example@evil.com"_s, false},
        {u"https://olvarent.example@evil.com/"_s, false},
        {u"https://user@olvarent.example/"_s, false},
        {u"https://evil.com/https://olvarent.example/"_s, false},
        {u" https://olvarent.example/"_s, false},
        {QString(), false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedLink(url, site), allowed) << url.toStdString();

    // The site may be configured with a trailing "/"; an empty site allows nothing.
    EXPECT_TRUE(isAllowedLink(u"https://olvarent.example/a"_s, site + u'/'));
    EXPECT_TRUE(isAllowedLink(site, site + u'/'));
    // Appending "/" to an empty site would make "/a" look like a page under it, so the empty site
    // needs its own refusal.
    EXPECT_FALSE(isAllowedLink(u"/a"_s, QString()));
    EXPECT_FALSE(isAllowedLink(QString(), QString()));
}

} // namespace
