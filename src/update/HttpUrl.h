#pragma once

#include <QString>
#include <optional>

// Taking a URL apart the way the HTTP client needs it. Components hold one character per byte
// (escape sequences decoded to bytes, shown as Latin-1), so escaping them again is exact.

struct UrlParts {
    QString scheme;
    QString host;
    int port = 0; // the scheme's usual port when the URL names none
    QString userName;
    QString password;
    QString path;  // from the first "/" after the host; may be empty
    QString extra; // query and fragment, with their leading "?" or "#"
};

// Largest component sizes, in characters; a longer component fails the split.
struct UrlLimits {
    static constexpr int Scheme = 32;
    static constexpr int Host = 256;
    static constexpr int UserName = 128;
    static constexpr int Password = 128;
    static constexpr int Path = 2048;
    static constexpr int Extra = 2048;
};

// "http://" before a URL that has no "://".
QString WithScheme(const QString& url);

// Splits "scheme://user:password@host:port/path?query#fragment" with escapes decoded; nothing
// when the URL has no "://", a component is too long or the port is not a port number.
std::optional<UrlParts> SplitURL(const QString& url);

// Writes as "%XX" every character below 32 or above 127 and each of ` #%*+<>`.
QString EscapeExtra(const QString& extra);

// The request target: path ("/" when empty) and extra part, escaped for sending.
QString RequestObject(const UrlParts& parts);

// The full escaped URL handed to the HTTP service, credentials left out.
QString ServiceURL(const UrlParts& parts);

// Host part of the URL ("http://" assumed when missing); empty when it cannot be split.
QString HostOfURL(const QString& url);

// Last element of the URL's path, as a file name; empty when there is none.
QString FileNameOfURL(const QString& url);
