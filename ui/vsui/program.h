// VSUI's program state and its beginning and end: the start-up settings,
// the server launch, the hand-over to a running instance, the waits for
// the server's services, the main loop and the exit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/types.h"
#include "socket/vostsock.h"

namespace pcv::vsui {

using namespace win16;

// Window messages other programs send to the main window.
constexpr UINT WM_VSUI_OPENFILE = 1044;
constexpr UINT WM_VSUI_STARTARG = 1045;
constexpr UINT WM_VSUI_SERVER_READY = 1076;
constexpr UINT WM_VSUI_SERVER_BUSY = 1077;
constexpr UINT WM_VSUI_SERVER_DONE = 1078;
constexpr UINT WM_VSUI_COLORMAP = 2663;

// The server's colormap as its dump mode handed it over: no block held,
// the server delivered none, or a global block (a 16-bit count, then
// count x 3 16-bit words red, green, blue).
constexpr int32_t kNoColormap = 0, kColormapNotDelivered = -1;

// wui-ui-flags.
constexpr WORD UIF_READONLY = 0x01, UIF_TWOTABS = 0x04, UIF_NOMAINWINDOW = 0x08, UIF_NO3D = 0x10;

enum ServerState : int16_t { SERVER_LAUNCHED = 1, SERVER_BUSY = 2, SERVER_RUNNING = 3 };

struct ProgramState {
  int32_t startTime = 0;
  bool quit = false;
  int16_t serverState = 0;
  bool standalone = false;
  bool threeD = false;
  WORD uiFlags = 0;
  std::string installDir;  // with a trailing '\'
  std::string changesFile;
  std::string networkName;  // empty: no network
  std::string modulePath, moduleName, iconLibrary;
  std::string filesDir;
  std::string xresPath;
  bool ip = false, decnet = false;
  std::string networkDescription;
  vostsock::VKDATA vkdata{};
  HINSTANCE instance = 0;
  HWND banner = 0;
  HINSTANCE bannerLibrary = 0;
  HINSTANCE tabsLibrary = 0;
  HACCEL accelerators = 0;
  HCURSOR waitCursor = 0;
  bool socketsStarted = false;
  int32_t colormap = kNoColormap;  // or a global handle; the colormap fetch takes it
};

ProgramState& Program();

int VsuiWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

int ReadStartupSettings(HINSTANCE instance);
int LaunchXServer(HINSTANCE instance, const char* commandLine);
HWND CreateTitleBanner(HINSTANCE instance);
void DestroyTitleBanner();
LRESULT WND_VSTITLEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int ForwardToRunningInstance(const char* commandLine);
// A heap copy (std::malloc) of the connection file named by the text, or null.
char* ConnectionFileArgument(const char* commandLine);
void OpenStartupArgument(const char* commandLine, int show);
int CreateMainDialog();
int StartNetwork();
int SockStartup(const char* networkName);
void SockCleanup();
int WaitForConfigService();
int WaitForServerReady();
int IsXServerRunning();
int LoadUiFlags();
void LookupNetworkDescription(const char* networkName);
// The path of the X resources file, or empty.
std::string PrepareInitialXResources();
void ConfirmQuit();
void QuitConfirmed(DWORD value, WORD button);

// Messages handled at once in the window procedures.
void HandleOpenFileAtOnce(HGLOBAL block);
void HandleStartArgument(HGLOBAL block);
// 2663: the server's block is copied into one of our own (the sender keeps
// its block); 0 says the server has none.
void HandleColormapAtOnce(HGLOBAL block);
void SetServerState(int16_t state);

// Opening a connection file (the connection records' reader); until it is
// set the file is only logged.  Returns 1 when a connection was started.
using OpenConnectionFileProc = int (*)(const char* path);
void SetOpenConnectionFile(OpenConnectionFileProc proc);

// The main loop.
void RunMainLoop();
// The queue's handlers of quit, close, system commands, server state and
// the connection file hand-over.
void InstallMainLoopHandlers();
// Opens a connection file handed over (1044), from the queue.
int OpenFileMessage(const char* name);
// Always -1 with the socket error number set (4 after every wake-up).
int WaitForEvents();
void WatchSocket(int s);
// A socket watched with its reader: the loop calls it when the socket is
// readable.
using SocketReader = void (*)(int s);
void WatchSocket(int s, SocketReader reader);
void UnwatchSocket(int s);
// Deadlines of the loop as tick counts, 0 = not armed: the XDMCP query's
// end, the log page's redraw and the command answer's idle time.
enum Deadline : int { DL_XDMCP, DL_LOG, DL_COMMAND, kDeadlines };
void SetDeadline(int which, DWORD tick);
// The select's time-out from the deadlines (0 = not armed): -1 for none,
// else milliseconds, never negative.
long TimeoutFromDeadlines(DWORD now, const DWORD* deadlines, int count);
void SetWaitCursor(bool on);
void MinimizeMainWindow();
void RestoreMainWindow();
void ShowUiMessage(const char* text);

}  // namespace pcv::vsui
