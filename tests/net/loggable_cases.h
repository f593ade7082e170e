#pragma once
// Addresses as a log line names them: {address, what the log shows}. Shared
// by the rule's own cases and the check of each against a browser's reading
// of the same address (loggable_reference_posix_test.cpp).

#include <span>
#include <utility>

namespace velka::test {

using LoggedAddress = std::pair<const char*, const char*>;

// Scheme, host and port alone: never what may carry a token.
inline constexpr LoggedAddress kLoggedOrigins[] = {
    {"http://127.0.0.1:8765", "http://127.0.0.1:8765"},
    {"https://b.example/", "https://b.example/"},
    {"https://b.example/api/digests?token=t0k", "https://b.example/…"},
    {"https://b.example?token=t0k", "https://b.example/…"},
    {"https://b.example#access_token=t0k", "https://b.example/…"},
    {"https://user:pa55@b.example:8443/x", "https://b.example:8443/…"},
    {"http://[::1]:9/x/y", "http://[::1]:9/…"},
    {"msteams://teams.example/l/chat/0/0?users=a", "msteams://teams.example/…"},
    {"C:\\Users\\me\\note.md", "C:\\Users\\me\\note.md"},
    {"", ""},
};

// A link that fails to open is logged too, whatever its scheme: a meeting's
// password, a mail's body or a token in the parameters never reaches the
// log, while what the link opens stays readable and a file's path whole.
inline constexpr LoggedAddress kLoggedLinks[] = {
    {"zoommtg:join?confno=81234567890&pwd=Qm9vZ2ll", "zoommtg:join?…"},
    {"zoomus://zoom.us/join?confno=81234567890&pwd=x", "zoomus://zoom.us/…"},
    {"msteams:", "msteams:"},
    {"mailto:ana@example.org?subject=Hi&body=code%20481516", "mailto:ana@example.org?…"},
    {"MailTo:ana@example.org#frag", "MailTo:ana@example.org#…"},
    {"sip:ana@example.org;transport=tls;auth=s3cret", "sip:ana@example.org;…"},
    {"http://127.0.0.1:8765;token=t0k", "http://127.0.0.1:8765/…"},
    {"http://127.0.0.1:8765;token=t0k/api/plan?x=1", "http://127.0.0.1:8765/…"},
    {"https://us;er:pa55@b.example;jsessionid=t0k/x", "https://b.example/…"},
    {"https://b.example/a;jsessionid=t0k", "https://b.example/…"},
    {"zoommtg:join?url=https://b.example/j?pwd=t0k", "zoommtg:join?…"},
    {"  https://b.example/api/digests?token=t0k", "  https://b.example/…"},
    {"C:\\Users\\me\\C#;v2\\note.md", "C:\\Users\\me\\C#;v2\\note.md"},
    {"\\\\server\\share\\a;b#c.md", "\\\\server\\share\\a;b#c.md"},
    {"note.md", "note.md"},
};

// A user part goes however the address is spelt: with the slashes a browser
// does without, or with a raw "/", "?", "#" or "@" in its password.
inline constexpr LoggedAddress kLoggedUserParts[] = {
    {"https:ana:s3cret@b.example/x", "https:b.example/…"},
    {"https:/ana:s3cret@b.example", "https:/b.example"},
    {"https:\\\\ana:s3cret@b.example\\x", "https:\\\\b.example/…"},
    {"https:///ana:s3cret@b.example/", "https:///b.example/"},
    {"HTTPS:ana:s3cret@b.example:8443", "HTTPS:b.example:8443"},
    {"ws:ana:s3cret@b.example/socket", "ws:b.example/…"},
    {"ftp:ana:s3cret@b.example/f.txt", "ftp:b.example/…"},
    {"\t https:ana:s3cret@b.example", "\t https:b.example"},
    {"//ana:s3cret@b.example/x", "//b.example/…"},
    {"  //ana:s3cret@b.example", "  //b.example"},
    {"//ghp_t0k3n@b.example/x", "//b.example/…"},
    {"\\\\ana:s3cret@b.example\\x", "\\\\b.example/…"},
    {"https://ana:s3/cret@b.example/x", "https://b.example/…"},
    {"https://ana:s3?cret@b.example/x", "https://b.example/…"},
    {"https://ana:s3#cret@b.example", "https://b.example"},
    {"https://ana:s3/cr@et@b.example/x", "https://b.example/…"},
    {"https://ana:s3/cret@b.example", "https://b.example"},
    {"https://ana:s3 cret/x@b.example", "https://b.example"},
    {"msteams://ana:s3/cret@teams.example/l/x", "msteams://teams.example/…"},
    {"https://ana:s3@cret@b.example/x", "https://b.example/…"},
    {"https://ghp_t0k3n@b.example", "https://b.example"},
    {"https://b.example\\ana:s3cret@evil.example/", "https://b.example/…"},
    {"sip:ana:s3cret@example.org;transport=tls", "sip:example.org;…"},
};

// An "@" after the host is no user part: an ordinary address keeps its host,
// and a share's path stays whole.
inline constexpr LoggedAddress kLoggedHostsBeforeAnAt[] = {
    {"https://b.example/users/@ana", "https://b.example/…"},
    {"https://b.example:8443/a:b@c", "https://b.example:8443/…"},
    {"https://b.example/?mail=ana@example.org", "https://b.example/…"},
    {"https://b.example#ana@example.org", "https://b.example/…"},
    {"https://[2001:db8::1]:8443/p@q", "https://[2001:db8::1]:8443/…"},
    {"msteams://teams.example/l/meetup-join/19:meeting_Yz@thread.v2/0", "msteams://teams.example/…"},
    {"//server/share/ana@example.org.msg", "//server/share/ana@example.org.msg"},
    {"\\\\server@SSL\\DavWWWRoot\\note.md", "\\\\server@SSL\\DavWWWRoot\\note.md"},
    {"\\\\server\\share\\ana@example.org.msg", "\\\\server\\share\\ana@example.org.msg"},
};

// A link without an authority loses its query, fragment and parameters
// however they are encoded, and a Teams path the meeting or chat it names.
inline constexpr LoggedAddress kLoggedLinkPaths[] = {
    {"zoommtg:join%3Fconfno=81234567890%26pwd=Qm9vZ2ll", "zoommtg:join%3F…"},
    {"zoommtg:join%3fconfno=81234567890%26pwd=Qm9vZ2ll", "zoommtg:join%3f…"},
    {"zoommtg:join%253Fconfno=81234567890%2526pwd=Qm9vZ2ll", "zoommtg:join%253F…"},
    {"zoommtg:join%23pwd=Qm9vZ2ll", "zoommtg:join%23…"},
    {"sip:ana@example.org%3Bauth=s3cret", "sip:ana@example.org%3B…"},
    {"zoommtg:join%20now", "zoommtg:join%20now"},
    {"msteams:/l/meetup-join/19:meeting_Yz@thread.v2/0?context=%7b%22Tid%22%3a%22t%22%7d", "msteams:/l/meetup-join/…"},
    {"msteams:/l/meetup-join/19%3ameeting_Yz%40thread.v2/0", "msteams:/l/meetup-join/…"},
    {"msteams:/l/message/19:ab@thread.tacv2/1718000000000", "msteams:/l/message/…"},
    {"msteams:/l/chat/0/0?users=ana@example.org", "msteams:/l/chat/0/0?…"},
    {"msteams:/l/app", "msteams:/l/app"},
    {"mailto:ana@example.org", "mailto:ana@example.org"},
    {"mailto:ana@example.org,bo@example.org?cc=cy@example.org", "mailto:ana@example.org,bo@example.org?…"},
    {"file:/C:/Users/me/My%20Notes/note.md", "file:/C:/Users/me/My%20Notes/note.md"},
    {"file:/C:/Users/ana@corp/notes.md", "file:/C:/Users/ana@corp/notes.md"},
    {"file:/C:/Users/me/ana@example.org.msg?x=1", "file:/C:/Users/me/ana@example.org.msg?…"},
};

// A file's address with an authority keeps its path whole, as a file's path
// does, and its host; what it may carry (a query, a fragment, parameters, a
// user part) goes as for any address.
inline constexpr LoggedAddress kLoggedFileAddresses[] = {
    {"file:///C:/Users/me/My%20Notes/note.md", "file:///C:/Users/me/My%20Notes/note.md"},
    {"file:///home/me/notes/today.md", "file:///home/me/notes/today.md"},
    {"FILE:///C:/Users/me/ana@example.org.msg", "FILE:///C:/Users/me/ana@example.org.msg"},
    {"file://server/share/notes/a.md", "file://server/share/notes/a.md"},
    {"file://localhost/C:/Users/me/note.md", "file://localhost/C:/Users/me/note.md"},
    {"file:///C:/Users/me/report.html?key=sk-t0k3n", "file:///C:/Users/me/report.html?…"},
    {"file:///home/me/report.html#access_token=t0k", "file:///home/me/report.html#…"},
    {"file:///home/me/report.html%3Fkey=sk-t0k3n", "file:///home/me/report.html%3F…"},
    {"file:///home/me/a.md;token=t0k", "file:///home/me/a.md;…"},
    {"file://ana:s3cret@server/share/a.md", "file://server/share/a.md"},
    {"file://ana:s3/cret@server/share/a.md", "file://server/share/a.md"},
    {"file://server;token=t0k/share/a.md", "file://server;…"},
    {"file://", "file://"},
};

inline constexpr std::span<const LoggedAddress> kLoggedAddressTables[] = {
    kLoggedOrigins, kLoggedLinks, kLoggedUserParts, kLoggedHostsBeforeAnAt, kLoggedLinkPaths, kLoggedFileAddresses,
};

}  // namespace velka::test
