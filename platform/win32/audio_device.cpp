// The audio output on waveOut: 44100 Hz, 16-bit stereo, four buffers of 1024 frames kept
// queued. A thread of our own waits for the device to finish a buffer, fills it through the
// shared layer's fill under a critical section, and queues it again (waveOut's own callback
// must not call waveOut functions, so the refill cannot happen there).
//
// Latency: when a buffer comes back, the buffers still queued are heard before the one just
// filled, so the ear is kBufferCount buffers behind the fill.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>

#include "platform/audiocursor.h"
#include "platform/platform.h"

namespace {
constexpr int kBufferCount = 4;

HWAVEOUT device = nullptr;
HANDLE bufferDone = nullptr;  // set by the device whenever it finishes a buffer
HANDLE thread = nullptr;
CRITICAL_SECTION lock;
bool lockMade = false;
std::atomic<bool> stopping{false};
bool started = false;
PlatformAudioFill deviceFill = nullptr;
WAVEHDR headers[kBufferCount];
int16_t samples[kBufferCount][audioBufferFrames * 2];

void fillAndQueue(WAVEHDR* header) {
  EnterCriticalSection(&lock);
  deviceFill(reinterpret_cast<int16_t*>(header->lpData), audioBufferFrames);
  LeaveCriticalSection(&lock);
  header->dwFlags &= ~WHDR_DONE;
  waveOutWrite(device, header, sizeof *header);
}

DWORD WINAPI feedDevice(void*) {
  // The first buffers: the song's first frames, queued back to back.
  for (WAVEHDR& h : headers) fillAndQueue(&h);
  while (!stopping) {
    WaitForSingleObject(bufferDone, INFINITE);
    if (stopping) break;
    for (WAVEHDR& h : headers)
      if (h.dwFlags & WHDR_DONE) fillAndQueue(&h);
  }
  return 0;
}
}  // namespace

bool platformAudioDeviceInit(PlatformAudioFill fill, int* latencyFrames) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = audioRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = audioRate * 4;
  bufferDone = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!bufferDone) return false;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(bufferDone), 0,
                  CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    device = nullptr;
    CloseHandle(bufferDone);
    bufferDone = nullptr;
    return false;
  }
  InitializeCriticalSection(&lock);
  lockMade = true;
  deviceFill = fill;
  for (int i = 0; i < kBufferCount; ++i) {
    std::memset(&headers[i], 0, sizeof headers[i]);
    headers[i].lpData = reinterpret_cast<LPSTR>(samples[i]);
    headers[i].dwBufferLength = sizeof samples[i];
    waveOutPrepareHeader(device, &headers[i], sizeof headers[i]);
  }
  stopping = false;
  started = false;
  *latencyFrames = kBufferCount * audioBufferFrames;
  return true;
}

void platformAudioDeviceStart() {
  if (!device || started) return;
  started = true;
  thread = CreateThread(nullptr, 0, feedDevice, nullptr, 0, nullptr);
  if (thread) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
}

void platformAudioDeviceLock() {
  if (lockMade) EnterCriticalSection(&lock);
}

void platformAudioDeviceUnlock() {
  if (lockMade) LeaveCriticalSection(&lock);
}

void platformAudioDeviceDiscard() {}  // four buffers queued: a seek is heard within 93 ms

void platformAudioDeviceShutdown() {
  if (!device) return;
  stopping = true;
  if (thread) {
    SetEvent(bufferDone);
    WaitForSingleObject(thread, INFINITE);  // the fill never runs again after this
    CloseHandle(thread);
    thread = nullptr;
  }
  waveOutReset(device);  // hands every queued buffer back
  for (WAVEHDR& h : headers) waveOutUnprepareHeader(device, &h, sizeof h);
  waveOutClose(device);
  device = nullptr;
  CloseHandle(bufferDone);
  bufferDone = nullptr;
  DeleteCriticalSection(&lock);
  lockMade = false;
  started = false;
}
