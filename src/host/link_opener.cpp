#include "host/link_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

bool isAllowedLink(const QString& url, const QString& site)
{
    QString base = site;
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return false;
    // The "/" right after the site's address ends its host, so nothing after it can change where
    // the link goes.
    return url == base || url.startsWith(base + u'/');
}

LinkOpener::LinkOpener(QString site) : m_site(std::move(site)) {}

void LinkOpener::open(const QString& url) const
{
    if (isAllowedLink(url, m_site))
        QDesktopServices::openUrl(QUrl(url));
}
