/*
 * Splits a display name into host and number, then tries to open a stream connection to the
 * matching socket and closes it again once the outcome is known. Local names go to Unix sockets,
 * other hosts to each resolved address until one accepts. A malformed name gives false before any
 * socket is opened.
 */
#include "platform/linux/x11_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool connectsTo(const sockaddr* address, socklen_t length, int family) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, address, length) == 0;
    close(fd);
    return connected;
}

// The abstract socket X servers on Linux listen on, then the file.
bool localListens(const std::string& number) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;
        if (at + path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path + at, path.data(), path.size());
        // This length alone delimits an abstract name, so a trailing NUL would become part of it;
        // the file path does count its NUL. For display 0 both forms come to 18 bytes past the
        // offset: 1 + 17 and 17 + 1.
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
        if (connectsTo(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX)) return true;
    }
    return false;
}

bool tcpListens(const std::string& host, int number) {
    // The zeroed family lets the lookup return both IPv4 and IPv6 addresses.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + number);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool listens = false;
    for (addrinfo* a = found; a != nullptr && !listens; a = a->ai_next)
        listens = connectsTo(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(found);
    return listens;
}

}  // namespace

bool x11DisplayListens(const char* display) {
    if (display == nullptr) return false;
    const std::string name = display;
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = name.substr(0, colon);
    std::string number = name.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    // The screen suffix is already cut, so ":0.1" arrives as "0"; five digits at most keep atoi in
    // range.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
        return false;
    if (host.rfind("unix/", 0) == 0) host.clear();  // "unix/:0" names the local socket too
    if (host.empty() || host == "unix") return localListens(number);
    if (host.size() > 1 && host.back() == ':') return false;  // DECnet "host::0"
    return tcpListens(host, std::atoi(number.c_str()));
}
