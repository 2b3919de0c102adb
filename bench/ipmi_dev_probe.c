/* Where the time of a run through the kernel's IPMI device goes, for the VM
 * benchmark (bench/run_kernel_bench.py).
 *
 *   ipmi_dev_probe [REQUESTS]
 *
 * Opens /dev/ipmi0, sends REQUESTS (default 5) Get FRU Inventory Area Info
 * requests for FRU device 0 one after another, each to the BMC's system
 * interface address, waiting for its answer with poll, and closes the device.
 * Prints one line per phase in milliseconds of the monotonic clock:
 *
 *   open MS
 *   request N MS     (from the send to the answer read)
 *   close MS
 *
 * Exits 1 when the device cannot be opened or a request fails.
 */
#include <fcntl.h>
#include <linux/ipmi.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

enum {
  NETFN_STORAGE = 0x0A,
  CMD_GET_FRU_INV_AREA_INFO = 0x10,
  WAIT_MS = 5000,
  ANSWER_ROOM = 16
};

static double Milliseconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* One request and its answer; 0 on success. */
static int Exchange(int Fd, long MsgId) {
  struct ipmi_system_interface_addr Bmc;
  struct ipmi_req Req;
  struct ipmi_addr From;
  struct ipmi_recv Answer;
  struct pollfd Watch = {Fd, POLLIN, 0};
  unsigned char Data[1] = {0};
  unsigned char Buf[ANSWER_ROOM];

  memset(&Bmc, 0, sizeof Bmc);
  Bmc.addr_type = IPMI_SYSTEM_INTERFACE_ADDR_TYPE;
  Bmc.channel = IPMI_BMC_CHANNEL;
  memset(&Req, 0, sizeof Req);
  Req.addr = (unsigned char *)&Bmc;
  Req.addr_len = sizeof Bmc;
  Req.msgid = MsgId;
  Req.msg.netfn = NETFN_STORAGE;
  Req.msg.cmd = CMD_GET_FRU_INV_AREA_INFO;
  Req.msg.data = Data;
  Req.msg.data_len = sizeof Data;
  if (ioctl(Fd, IPMICTL_SEND_COMMAND, &Req) != 0)
    return 1;
  if (poll(&Watch, 1, WAIT_MS) != 1)
    return 1;
  memset(&Answer, 0, sizeof Answer);
  Answer.addr = (unsigned char *)&From;
  Answer.addr_len = sizeof From;
  Answer.msg.data = Buf;
  Answer.msg.data_len = sizeof Buf;
  if (ioctl(Fd, IPMICTL_RECEIVE_MSG_TRUNC, &Answer) != 0 || Answer.msgid != MsgId)
    return 1;
  return Answer.msg.data_len >= 1 && Buf[0] == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  int Requests = argc > 1 ? atoi(argv[1]) : 5;
  double Start = Milliseconds();
  int Fd = open("/dev/ipmi0", O_RDWR);
  int i;

  if (Fd < 0) {
    perror("/dev/ipmi0");
    return 1;
  }
  printf("open %.3f\n", Milliseconds() - Start);
  for (i = 1; i <= Requests; i++) {
    Start = Milliseconds();
    if (Exchange(Fd, i) != 0) {
      fprintf(stderr, "request %d failed\n", i);
      return 1;
    }
    printf("request %d %.3f\n", i, Milliseconds() - Start);
  }
  Start = Milliseconds();
  close(Fd);
  printf("close %.3f\n", Milliseconds() - Start);
  return 0;
}
