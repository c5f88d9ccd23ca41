// Opening links with the system's default handler, limited to the maker's web site. Owned by the
// start-up code; UI thread.
#pragma once

#include <QString>

// True when the url is the site's address itself or an address under it ("<site>/..."). The text
// is compared as it is, without normalising, so a lookalike host, another scheme or user info
// before the site's host never passes. A trailing "/" of the site is ignored; an empty site allows
// nothing.
bool isAllowedLink(const QString& url, const QString& site);

class LinkOpener final
{
public:
    explicit LinkOpener(QString site);

    // Hands an allowed url to the system's default handler; any other is dropped without a word.
    void open(const QString& url) const;

private:
    QString m_site;
};
