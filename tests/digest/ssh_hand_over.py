"""The ssh hand-over against a real OpenSSH client and server on 127.0.0.1.

python3 ssh_hand_over.py TEST_BINARY

Makes a host key and a client key, starts sshd on a free loopback port
(only that key may log in), writes the user's ssh configuration with the
host alias "mac" and the hand-over script at the remote account's
dev/quorvane/scripts/take-download.sh, then runs the test binary's
HandOverReal cases. The user's own
home folder is never touched: everything runs in a private mount namespace
in which a temporary folder stands in for it. Exits 77 (skipped) when sshd
or the namespace is not available.
"""

import os
import pwd
import socket
import subprocess
import sys
import tempfile
import time

SCRIPT = r"""#!/bin/sh
# The test hand-over: the fetch id picks what it does.
case "$1" in
  0000000000000000) echo "handing over $1" >&2; exit 0 ;;
  1111111111111111) echo "  no download waits under $1  " >&2; exit 1 ;;
  2222222222222222) head -c 200000 /dev/zero | tr '\0' 'x' >&2; exit 0 ;;
  3333333333333333) sleep 20; exit 0 ;;
  *) echo "unknown id $1" >&2; exit 2 ;;
esac
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    binary = sys.argv[1]
    if not os.path.exists("/usr/sbin/sshd"):
        print("no sshd: skipped")
        sys.exit(77)
    if os.environ.get("VELKA_SSH_NAMESPACE") != "1":
        env = dict(os.environ, VELKA_SSH_NAMESPACE="1")
        try:
            rc = subprocess.call(["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv, env=env)
        except FileNotFoundError:
            sys.exit(77)
        sys.exit(rc)

    home = pwd.getpwuid(os.getuid()).pw_dir
    with tempfile.TemporaryDirectory(prefix="velka-ssh-") as tmp:
        fake_home = os.path.join(tmp, "home")
        os.makedirs(os.path.join(fake_home, ".ssh"), mode=0o700)
        os.makedirs(home, exist_ok=True)
        if subprocess.call(["mount", "--bind", fake_home, home]) != 0:
            print("cannot stand in for the home folder: skipped")
            sys.exit(77)
        ssh_dir = os.path.join(home, ".ssh")
        subprocess.check_call(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(tmp, "host_key")])
        subprocess.check_call(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(ssh_dir, "id_test")])
        with open(os.path.join(tmp, "authorized_keys"), "w") as f:
            f.write(open(os.path.join(ssh_dir, "id_test.pub")).read())
        os.chmod(os.path.join(tmp, "authorized_keys"), 0o600)
        scripts = os.path.join(home, "dev", "quorvane", "scripts")
        os.makedirs(scripts)
        with open(os.path.join(scripts, "take-download.sh"), "w") as f:
            f.write(SCRIPT)
        os.chmod(os.path.join(scripts, "take-download.sh"), 0o755)
        os.makedirs("/run/sshd", exist_ok=True)

        port = free_port()
        config = os.path.join(tmp, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "Port %d" % port, "ListenAddress 127.0.0.1", "HostKey %s/host_key" % tmp,
                "AuthorizedKeysFile %s/authorized_keys" % tmp, "PidFile %s/sshd.pid" % tmp,
                "StrictModes no", "PasswordAuthentication no", "KbdInteractiveAuthentication no",
                "PermitRootLogin prohibit-password", "UsePAM no", "LogLevel ERROR", ""]))
        with open(os.path.join(ssh_dir, "config"), "w") as f:
            f.write("\n".join([
                "Host mac", "  HostName 127.0.0.1", "  Port %d" % port, "  User %s" % pwd.getpwuid(os.getuid()).pw_name,
                "  IdentityFile %s/id_test" % ssh_dir, "  IdentitiesOnly yes",
                "  UserKnownHostsFile %s/known_hosts" % ssh_dir, "  StrictHostKeyChecking accept-new", ""]))
        os.chmod(os.path.join(ssh_dir, "config"), 0o600)
        sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config])
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                with socket.socket() as s:
                    if s.connect_ex(("127.0.0.1", port)) == 0:
                        break
                time.sleep(0.05)
            env = dict(os.environ, VELKA_TEST_REAL_SSH="1", VELKA_DIGEST_SSH_HOST="mac")
            sys.exit(subprocess.call([binary, "--gtest_filter=HandOverReal.*"], env=env))
        finally:
            sshd.terminate()
            sshd.wait()


if __name__ == "__main__":
    main()
