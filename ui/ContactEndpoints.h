#pragma once

#include <QString>
#include <QUrl>
#include <QUrlQuery>

// Where users reach the people behind the program. The About page shows both
// addresses as they stand here and hands them to the desktop.

namespace vintrel::ContactEndpoints {

inline constexpr char SupportAddress[] = "support@vintrel.org";
inline constexpr char HomePage[] = "https://vintrel.org/";
inline constexpr char MailSubject[] = "Vintrel Program";

// A new message to support with the subject filled in; QUrlQuery encodes the
// space ("Vintrel%20Program").
inline QUrl SupportMail()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromLatin1(SupportAddress));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QString::fromLatin1(MailSubject));
    url.setQuery(query);
    return url;
}

inline QUrl HomePageUrl()
{
    return QUrl(QString::fromLatin1(HomePage));
}

}  // namespace vintrel::ContactEndpoints
