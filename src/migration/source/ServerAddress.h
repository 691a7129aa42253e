#pragma once
// A server address typed into the connect-to-server sheet, read the way a
// URL is: trimmed, parsed, percent-encoded when it does not parse as typed,
// and completed with the scheme a probe names. The address stays data from
// end to end: it is never given to a shell, and its user name and password
// never reach a log (forLog()).

#include <optional>
#include <string>

struct ServerAddress {
    std::string scheme;    // empty: none typed
    std::string userInfo;  // "user" or "user:password", without the '@'
    std::string host;
    std::string path;      // after the host's '/', or the whole text without a host

    // Parses `text` as a URL; nothing when it holds characters a URL may not.
    static std::optional<ServerAddress> parse(const std::string& text);
    // The address as typed, trimmed, then percent-encoded when needed; nothing
    // when neither form has a host or a path.
    static std::optional<ServerAddress> read(const std::string& typed);
    // Every character outside the URL query's set as "%XX".
    static std::string percentEncoded(const std::string& text);
    static std::string trimmed(const std::string& text);

    bool hasHostOrPath() const { return !host.empty() || !path.empty(); }
    // "scheme://host/path" ("scheme://path" without a host) for the scheme a probe named.
    std::string completedWith(const std::string& probedScheme) const;
    std::string text() const;
    // The text without the user name and password.
    std::string forLog() const;
    // The schemes a network share is mounted with; any other is refused.
    static bool isShareScheme(const std::string& scheme);
};
