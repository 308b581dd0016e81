/*
 * Parses host, host:port and bracketed IPv6 text into an FtpEndpoint and renders endpoints back as
 * a URL or label, bracketing any host that holds a colon.
 */
#include "update/ftp_endpoint.h"

namespace zelvar::update {

namespace {

bool looksLikeIpv6(const QString& host) { return host.contains(u':'); }

std::optional<int> parsePort(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // Accepts 1 to 65535 only, without a leading plus sign.
    if (!ok || port < 1 || port > 65535 || text.startsWith(u'+'))
        return std::nullopt;
    return port;
}

// "[address]" or "[address]:port".
std::optional<FtpEndpoint> parseBracketed(const QString& text) {
    const qsizetype close = text.indexOf(u']');
    // Below 2 means there is no closing bracket or the text is an empty "[]".
    if (close < 2)
        return std::nullopt;
    // The port stays at FtpEndpoint's default when none follows.
    FtpEndpoint endpoint{text.mid(1, close - 1)};
    const QString rest = text.mid(close + 1);
    if (rest.isEmpty())
        return endpoint;
    if (!rest.startsWith(u':'))
        return std::nullopt;
    const std::optional<int> port = parsePort(rest.mid(1));
    if (!port)
        return std::nullopt;
    endpoint.port = *port;
    return endpoint;
}

}  // namespace

QString FtpEndpoint::rootUrl() const {
    const QString name = looksLikeIpv6(host) ? u'[' + host + u']' : host;
    return QStringLiteral("ftp://%1:%2/").arg(name).arg(port);
}

QString FtpEndpoint::describe() const {
    const QString name = looksLikeIpv6(host) ? u'[' + host + u']' : host;
    return QStringLiteral("%1:%2").arg(name).arg(port);
}

std::optional<FtpEndpoint> parseFtpEndpoint(const QString& text) {
    const QString trimmed = text.trimmed();
    // Spaces, slashes and '@' are refused, so a URL, path or user@host form never passes.
    if (trimmed.isEmpty() || trimmed.contains(u' ') || trimmed.contains(u'/') || trimmed.contains(u'@'))
        return std::nullopt;
    if (trimmed.startsWith(u'['))
        return parseBracketed(trimmed);
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon < 0)
        return FtpEndpoint{trimmed};
    // A leading colon or a second one is refused, so "::1" must come bracketed, while "host:2121"
    // gives host and port 2121.
    if (colon == 0 || trimmed.indexOf(u':', colon + 1) >= 0)
        return std::nullopt;
    const std::optional<int> port = parsePort(trimmed.mid(colon + 1));
    if (!port)
        return std::nullopt;
    return FtpEndpoint{trimmed.left(colon), *port};
}

}  // namespace zelvar::update
