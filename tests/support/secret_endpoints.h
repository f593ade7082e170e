#pragma once
// The addresses every sender of a key or token is tried against: a secret
// goes over https to anywhere, and in the clear only to this computer. The
// hosts that merely go without a proxy (the private ranges, the carriers'
// shared range, the mesh network) are no exception, nor is a host whose
// brackets only make it look like one.

namespace velka::test {

struct SecretEndpoint {
  const char* url;
  bool carries;  // whether a key or token may go there
};

inline constexpr SecretEndpoint kSecretEndpoints[] = {
    {"https://api.example.com/v1/chat/completions", true},
    {"https://10.0.0.1/v1/chat/completions", true},
    {"https://[2001:db8::1]:8443/v1/chat/completions", true},
    {"http://127.0.0.1:8000/v1/chat/completions", true},
    {"http://127.10.0.3/v1/chat/completions", true},
    {"http://[::1]:8000/v1/chat/completions", true},
    {"http://localhost:8000/v1/chat/completions", true},
    {"http://LOCALHOST/v1/chat/completions", true},
    {"http://10.0.0.1/v1/chat/completions", false},
    {"http://192.168.1.2:8080/v1/chat/completions", false},
    {"http://172.16.0.5/v1/chat/completions", false},
    {"http://100.64.0.1/v1/chat/completions", false},
    {"http://169.254.1.1/v1/chat/completions", false},
    {"http://box.tail9.ts.net/v1/chat/completions", false},
    {"http://10.0.0.1]]]/v1/chat/completions", false},
    {"http://[10.0.0.1]/v1/chat/completions", false},
    {"http://[127.0.0.1]/v1/chat/completions", false},
    {"http://127.0.0.1]/v1/chat/completions", false},
    {"http://[::1]]/v1/chat/completions", false},
    {"http://api.example.com/v1/chat/completions", false},
    {"http://127.0.0.1.evil.example/v1/chat/completions", false},
};

}  // namespace velka::test
