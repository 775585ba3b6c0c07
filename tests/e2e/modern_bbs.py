"""A BBS as small as it gets, handing one telnet caller to the door the way today's BBSes do.

    modern_bbs.py door32|stdio WORKDIR -- DOOR ARGS...

Listens on 127.0.0.1 (any free port, written to WORKDIR/port), accepts one connection and
runs the door for it, detached from any terminal as a BBS daemon's door is:
  door32: the socket stays open under its own number, which DOOR32.SYS (comm type 2) names;
          standard input and output are /dev/null.
  stdio:  the socket is the door's standard input, output and error (a "/FD" door).
  stdio-console: the same, but the door keeps the BBS's controlling terminal (a BBS run in
          the foreground on the sysop's console).
The door's process id goes to WORKDIR/pid, its exit status to WORKDIR/status when it ends.
"""

import os
import socket
import subprocess
import sys


def main():
    mode, work = sys.argv[1], sys.argv[2]
    command = sys.argv[sys.argv.index("--") + 1:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(os.path.join(work, "port.tmp"), "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(os.path.join(work, "port.tmp"), os.path.join(work, "port"))
    listener.settimeout(30)
    conn, _ = listener.accept()
    listener.close()
    fd = conn.fileno()
    if mode == "door32":
        with open(os.path.join(work, "door32.sys"), "wb") as f:
            f.write(f"2\r\n{fd}\r\n38400\r\nModern BBS 1.0\r\n7\r\nTed Telnet\r\nted\r\n30\r\n55\r\n1\r\n2\r\n"
                    .encode())
        with open(os.devnull, "r+b") as null:
            door = subprocess.Popen(command, stdin=null, stdout=null, stderr=null, pass_fds=[fd],
                                    cwd=work, start_new_session=True)
    else:
        door = subprocess.Popen(command, stdin=fd, stdout=fd, stderr=fd, cwd=work,
                                start_new_session=mode != "stdio-console")
    with open(os.path.join(work, "pid"), "w") as f:
        f.write(str(door.pid))
    conn.close()  # the door holds the call now
    status = door.wait()
    with open(os.path.join(work, "status"), "w") as f:
        f.write(str(status))


if __name__ == "__main__":
    main()
