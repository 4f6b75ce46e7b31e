// tty_terminal.cpp - terminal modes, alternate screen, resize and the restore
// that runs on every way out
#include "host/tty/tty_terminal.h"

#include <sys/ioctl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace rv {

namespace {

// The terminal's own sequences for entering the program's screen and for
// leaving it, kept where a signal handler can write them without allocating.
constexpr size_t MOST_SEQUENCE_BYTES = 512;
char enter_sequence[MOST_SEQUENCE_BYTES];
size_t enter_length = 0;
char leave_sequence[MOST_SEQUENCE_BYTES];
size_t leave_length = 0;

void keep_sequence(const std::string& from, char* to, size_t& length)
{
    length = std::min(from.size(), MOST_SEQUENCE_BYTES);
    std::memcpy(to, from.data(), length);
}

constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGQUIT};

int input_fd = -1;
int output_fd = -1;
termios saved_modes{};
termios program_modes{};
volatile sig_atomic_t active = 0;     // the program's modes are set
volatile sig_atomic_t suspended = 0;  // given back for a suspension
// Words, not bytes: signal handlers set them, so they must be lock-free,
// and on riscv64 a one-byte atomic is not (it is a call into libatomic).
std::atomic<int> redraw_wanted{0};
std::atomic<int> output_gone{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Writes from a signal handler too: only write(), no allocation.
void write_raw(const char* bytes, size_t n)
{
    while (n > 0 && output_gone.load() == 0) {
        ssize_t w = write(output_fd, bytes, n);
        if (w > 0) {
            bytes += w;
            n -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd p{output_fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            output_gone.store(1);
        }
    }
}

void leave_screen()
{
    write_raw(leave_sequence, leave_length);
    tcsetattr(input_fd, TCSANOW, &saved_modes);
}

void enter_screen()
{
    tcsetattr(input_fd, TCSANOW, &program_modes);
    write_raw(enter_sequence, enter_length);
}

termios raw_modes(const termios& t)
{
    termios r = t;
    // Every byte as typed, at once, without echo; no flow control, so that
    // Ctrl+S cannot freeze the picture. ISIG stays: the signal keys keep
    // their meaning and reach the handlers.
    r.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    r.c_oflag &= ~tcflag_t(OPOST);
    r.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    r.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    r.c_cflag |= CS8;
    // A read returns what is there, nothing when nothing is: poll() waits.
    r.c_cc[VMIN] = 0;
    r.c_cc[VTIME] = 0;
    return r;
}

void on_resize(int) { redraw_wanted.store(1); }

void on_continue(int)
{
    int saved_errno = errno;
    if (active || suspended) {
        enter_screen();
        active = 1;
        suspended = 0;
        redraw_wanted.store(1);
    }
    errno = saved_errno;
}

void on_suspend(int)
{
    int saved_errno = errno;
    if (active) {
        leave_screen();
        active = 0;
        suspended = 1;
    }
    // Stop as the key asks (the shell sees an ordinary stop), then come back
    // here when continued; on_continue has set the screen up again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine {};
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    if (suspended) {
        // Not stopped after all (an orphaned process group ignores the key).
        on_continue(SIGCONT);
    }
    errno = saved_errno;
}

// The terminal back, then the signal's own default action (core, stop).
void on_crash(int signal_number)
{
    terminal_restore();
    raise(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal_number, &action, nullptr);
}

// Only where nobody else (a sanitizer, a debugger's helper) handles them.
void install_crash_handlers()
{
    for (int s : CRASH_SIGNALS) {
        struct sigaction old {};
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
            install(s, on_crash, SA_RESETHAND | SA_NODEFER);
    }
}

void install_handlers()
{
    static bool once = false;
    if (once) return;
    once = true;
    std::atexit(terminal_restore);
    install(SIGWINCH, on_resize, SA_RESTART);
    install(SIGCONT, on_continue, SA_RESTART);
    install(SIGTSTP, on_suspend, SA_RESTART);
    install_crash_handlers();
}

}  // namespace

bool terminal_enter(int in, int out, const TtyControls& controls, std::string& error)
{
    if (active) {
        error = "the terminal is in use already";
        return false;
    }
    termios t{};
    if (tcgetattr(in, &t) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    input_fd = in;
    output_fd = out;
    keep_sequence(controls.enter, enter_sequence, enter_length);
    keep_sequence(controls.leave, leave_sequence, leave_length);
    saved_modes = t;
    program_modes = raw_modes(t);
    output_gone.store(0);
    install_handlers();
    if (tcsetattr(in, TCSANOW, &program_modes) != 0) {
        error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    active = 1;
    write_raw(enter_sequence, enter_length);
    return true;
}

void terminal_restore()
{
    int saved_errno = errno;
    suspended = 0;
    if (active) {
        active = 0;
        leave_screen();
    }
    errno = saved_errno;
}

bool terminal_size(int& columns, int& rows)
{
    winsize ws{};
    if (output_fd >= 0 && ioctl(output_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
        return true;
    }
    columns = 80;
    rows = 24;
    return false;
}

bool terminal_write(const std::string& bytes)
{
    write_raw(bytes.data(), bytes.size());
    return output_gone.load() == 0;
}

bool terminal_take_redraw() { return redraw_wanted.exchange(0) != 0; }

void terminal_push_back(const std::string& bytes)
{
    for (char c : bytes)
        if (ioctl(input_fd, TIOCSTI, &c) != 0) return;
}

}  // namespace rv
