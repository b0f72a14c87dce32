#pragma once
// ftp://user:password@host:port/path, as the command line names a remote file; ftps://
// is the same with implicit TLS, on port 990 unless another is named.
#include <cstdint>
#include <string>
#include <string_view>

namespace ftpcli {

struct FtpUrl {
    std::string host;
    std::uint16_t port = 21;
    std::string user = "anonymous";
    std::string password;
    // UTF-8 bytes from the leading slash on (empty without one), percent-decoded; it goes
    // to the server as it stands, so ftp://h/pub/x names /pub/x.
    std::string path;
    bool implicitTls = false; // ftps://

    // Two URLs of the same server and account can share one logon.
    bool SameAccount(const FtpUrl& other) const
    {
        return host == other.host && port == other.port && user == other.user && password == other.password &&
               implicitTls == other.implicitTls;
    }
};

// %XX becomes the byte XX; false on a malformed escape.
bool PercentDecode(std::string_view text, std::string& out);

// False with a message in error when text is not an ftp or ftps URL this tool understands.
bool ParseFtpUrl(std::string_view text, FtpUrl& url, std::string& error);

// The last path segment ('/' and, on Windows, '\\' separate segments).
std::string BaseName(std::string_view path);

} // namespace ftpcli
