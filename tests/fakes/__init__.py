"""Fake web services for the tests, standard library only.

Each service is one module of this package that defines ``Handler``, a
subclass of ``fakes.server.FakeHandler`` whose methods are bound to requests
with ``@route(method, path)``. A service runs as its own process:

    python3 tests/fakes SERVICE [--port-file PATH] [--lifetime SECONDS]
                                [--host 127.0.0.1] [--set KEY=VALUE ...]

It listens on a free port of the loopback address only, writes the port to
the port file (atomically) and stops by itself when the lifetime is over or
when the port file is removed, whichever comes first. Python callers can use
``fakes.launch.running(SERVICE)``. To add a service (the chat endpoint,
Brimcott, Tesselwick, lyrics, artwork, the catalogue), add a module beside
``http_basics``; nothing else needs to change.
"""
