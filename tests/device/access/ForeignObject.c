/* A shared object standing for code another user put in place of a bundle's
 * executable: it has none of the entry points, and its constructor leaves a
 * line in the file named by VX_FOREIGN_MARKER, so a test can tell whether it
 * ever ran. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveMarker(void) {
  const char* path = getenv("VX_FOREIGN_MARKER");
  if (!path || !*path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, "loaded\n", 7) < 0) {
  }
  close(fd);
}
