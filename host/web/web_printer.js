// The printer port in the page: the program's LPT1 is the device
// PageProtocol.kPrinterDevice (/dev/lpt1), and every byte written to it goes to the page (Page.print),
// which keeps the run's printout. A spooler cannot be started. The program has no other files, so the
// page needs no file system; writes to the standard output and error go
// to the console.
mergeInto(LibraryManager.library, {
  $Lpt1: {
    kFd: 3,
    open: false,
    lines: [[], [], []],
  },

  __syscall_open__deps: ['$Lpt1'],
  __syscall_open: function(path, flags, varargs) {
    if (UTF8ToString(path) !== PageProtocol.kPrinterDevice) return -44;  // ENOENT: no such file
    Lpt1.open = true;
    return Lpt1.kFd;
  },

  __syscall_fcntl64__deps: ['$Lpt1'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    return fd === Lpt1.kFd && Lpt1.open ? 0 : -8;  // EBADF
  },

  __syscall_pipe__deps: [],
  __syscall_pipe: function(fds) {
    return -52;  // ENOSYS: a page starts no spooler
  },

  fd_close__deps: ['$Lpt1'],
  fd_close: function(fd) {
    if (fd !== Lpt1.kFd || !Lpt1.open) return 8;  // EBADF
    Lpt1.open = false;
    return 0;
  },

  fd_write__deps: ['$Lpt1'],
  fd_write: function(fd, iov, iovcnt, pnum) {
    let written = 0;
    for (let i = 0; i < iovcnt; ++i) {
      const at = HEAPU32[(iov + 8 * i) >> 2];
      const length = HEAPU32[(iov + 8 * i + 4) >> 2];
      const bytes = HEAPU8.subarray(at, at + length);
      if (fd === Lpt1.kFd && Lpt1.open) {
        Page.print(bytes);
      } else if (fd === 1 || fd === 2) {
        for (const byte of bytes) {
          if (byte !== 10) {
            Lpt1.lines[fd].push(byte);
            continue;
          }
          (fd === 1 ? console.log : console.warn)(String.fromCharCode.apply(null, Lpt1.lines[fd]));
          Lpt1.lines[fd] = [];
        }
      } else {
        return 8;  // EBADF
      }
      written += length;
    }
    HEAPU32[pnum >> 2] = written;
    return 0;
  },
});
