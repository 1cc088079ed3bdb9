// The C library's standard output and standard error in a program module: the bytes go to the
// page's console, as on vgaterm's pty, not to the browser's log.
mergeInto(LibraryManager.library, {
  fd_write: function (fd, iov, iovcnt, pnum) {
    let num = 0;
    for (let i = 0; i < iovcnt; i++) {
      const ptr = HEAP32[(iov >> 2) + 2 * i];
      const len = HEAP32[(iov >> 2) + 2 * i + 1];
      Module['proc'].standardOutput(fd, HEAPU8.slice(ptr, ptr + len));
      num += len;
    }
    HEAP32[pnum >> 2] = num;
    return 0;
  },
});
