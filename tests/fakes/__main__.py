"""python3 tests/fakes SERVICE [options]: runs one fake service."""

import argparse
import importlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from fakes.server import FakeServer  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(prog="fakes")
    parser.add_argument("service", help="module name under fakes/, e.g. http_basics")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0,
                        help="the port to listen on (default: a free one, chosen at start)")
    parser.add_argument("--port-file", help="where the chosen port is written; removing it stops the server")
    parser.add_argument("--lifetime", type=float, default=60.0, help="seconds before the server stops by itself")
    parser.add_argument("--set", action="append", default=[], metavar="KEY=VALUE", help="an option of the service")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args(argv)
    module = importlib.import_module("fakes." + args.service)
    options = dict(item.split("=", 1) for item in args.set)
    try:
        server = FakeServer(module.Handler, args.host, options, args.verbose, args.port)
    except OSError as e:
        raise SystemExit("fakes: couldn't listen on %s:%d: %s" % (args.host, args.port, e.strerror or e))
    if not args.port_file:
        print(server.port, flush=True)
    server.serve_until(args.lifetime, args.port_file)


if __name__ == "__main__":
    main()
