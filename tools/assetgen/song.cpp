// The song: patterns, order lists, instruments and the mix.
//
// Section index
//   1. Form and time        bars, steps, the sections the timeline is laid out for
//   2. Harmony              chords per bar, voicings
//   3. Patterns             drum strings and note strings, parsed into steps
//   4. Tracks               instrument, patterns, order list, level, sends, side-chain
//   5. Instruments          one voice renderer per instrument
//   6. Automation           levels and filter sweeps along the form
//   7. Render and master    block loop, effects, side-chain, high-pass, loudness, limiter
#include "song.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "image.h"  // hash32
#include "synth.h"

// ---------------------------------------------------------------- 1. Form and time

const SongSection songSections[] = {
    {"intro", 0.0, 4.0, false},     {"main 1", 4.0, 7.75, true},    {"break 1", 7.75, 8.0, false},
    {"main 2", 8.0, 15.75, true},   {"breakdown", 15.75, 17.75, false}, {"build", 17.75, 18.0, false},
    {"drop", 18.0, 23.75, true},    {"break 2", 23.75, 24.0, false}, {"main 3", 24.0, 32.0, true},
    {"outro", 32.0, 34.0, false},
};
const int songSectionCount = sizeof(songSections) / sizeof(songSections[0]);

double songSamplesPerStep() { return 60.0 / songBpm / 4.0 * songSampleRate; }

int64_t songFrames() { return std::llround(songBars * 16 * songSamplesPerStep()); }

namespace {
int64_t stepStart(int64_t step) { return std::llround(step * songSamplesPerStep()); }
double samplesPerBar() { return 16.0 * songSamplesPerStep(); }

// Bars of the form (4 per pattern).
constexpr int barMain1 = 16, barBreak1 = 31, barMain2 = 32, barLead = 48, barBreakdown = 63,
              barBuild = 71, barDrop = 72, barBreak2 = 95, barMain3 = 96, barOutro = 128;

// ---------------------------------------------------------------- 2. Harmony

struct Chord {
  int root;        // MIDI note of the root in the third octave
  int tones[3];    // root, third, fifth as semitones above the root
  int voicing[3];  // the pad's notes (close voice leading around middle C)
};
enum ChordId { Am, F, C, G, Em, E, Dm };
const Chord chords[] = {
    {57, {0, 3, 7}, {57, 60, 64}},  // Am
    {53, {0, 4, 7}, {57, 60, 65}},  // F
    {60, {0, 4, 7}, {55, 60, 64}},  // C
    {55, {0, 4, 7}, {55, 59, 62}},  // G
    {52, {0, 3, 7}, {55, 59, 64}},  // Em
    {52, {0, 4, 7}, {56, 59, 64}},  // E
    {50, {0, 3, 7}, {57, 62, 65}},  // Dm
};

// The chord order list: one chord per bar. The main progression is i-VI-III-VII in A minor;
// the breakdown turns through the relative major and lands on the dominant for the drop.
std::vector<int> chordOrder() {
  std::vector<int> order(songBars);
  const int mainProg[4] = {Am, F, C, G};
  for (int b = 0; b < songBars; ++b) order[b] = mainProg[b % 4];
  const int breakdown[8] = {F, G, Em, Am, F, G, Am, E};
  for (int i = 0; i < 8; ++i) order[64 + i] = breakdown[i];
  const int outro[8] = {Am, F, C, G, F, G, Am, Am};
  for (int i = 0; i < 8; ++i) order[barOutro + i] = outro[i];
  return order;
}

// ---------------------------------------------------------------- 3. Patterns

// One step of a pattern: a note starting on that step.
struct Step {
  bool on = false;
  float pitch = 0.0f;  // MIDI note, or chord degree for chord-relative tracks
  int length = 1;      // steps
  float velocity = 1.0f;
};
struct Pattern {
  Step steps[16];
};

// Drum lines: one character per step. X accent, x normal, o soft, . nothing.
Pattern drums(const char* s) {
  Pattern p;
  for (int i = 0; i < 16 && s[i]; ++i) {
    float v = s[i] == 'X' ? 1.0f : s[i] == 'x' ? 0.72f : s[i] == 'o' ? 0.45f : 0.0f;
    if (v > 0.0f) p.steps[i] = Step{true, 0.0f, 1, v};
  }
  return p;
}

int noteNumber(const std::string& name) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = base[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') {
    ++n;
    ++i;
  } else if (i < name.size() && name[i] == 'b') {
    --n;
    ++i;
  }
  int octave = std::atoi(name.c_str() + i);
  return n + 12 * (octave + 1);
}

// Note lines: tokens "NOTE:LEN" (E5:3), "DEGREE:LEN" for chord-relative tracks (0 root, 1 third,
// 2 fifth, 3 the root an octave up, ...), "-:LEN" a rest; a trailing '!' accents, '?' softens.
Pattern notes(const char* s, bool degrees) {
  Pattern p;
  std::istringstream in(s);
  std::string tok;
  int step = 0;
  while (in >> tok && step < 16) {
    float vel = 0.85f;
    if (tok.back() == '!') {
      vel = 1.0f;
      tok.pop_back();
    } else if (tok.back() == '?') {
      vel = 0.6f;
      tok.pop_back();
    }
    size_t colon = tok.find(':');
    std::string what = tok.substr(0, colon);
    int len = colon == std::string::npos ? 1 : std::atoi(tok.c_str() + colon + 1);
    if (what != "-") {
      float pitch = degrees ? static_cast<float>(std::atoi(what.c_str())) : static_cast<float>(noteNumber(what));
      p.steps[step] = Step{true, pitch, len, vel};
    }
    step += len;
  }
  if (step != 16) {
    std::fprintf(stderr, "assetgen: pattern \"%s\" spans %d steps, not 16\n", s, step);
    std::exit(1);
  }
  return p;
}

// ---------------------------------------------------------------- 4. Tracks

enum class Inst { Kick, Bass, Sub, Hat, OpenHat, Clap, Snare, Pad, Pluck, Lead, Bell, Crash, Riser };

enum TrackId { tKick, tBass, tSub, tHat, tOpenHat, tClap, tSnare, tPad, tPluck, tLead, tLeadHigh, tBell, tCrash, tRiser, trackCount };

struct Track {
  Inst inst;
  std::vector<Pattern> patterns;
  std::vector<int> order;  // pattern per bar, -1 silent
  bool chordRelative = false;
  int octave = 0;          // semitones added to every note (chord-relative: to the chord root)
  float level = 1.0f;
  float pan = 0.0f;        // -1 left … 1 right
  float reverb = 0.0f, delay = 0.0f;
  float duck = 0.0f;       // side-chain depth from the kick
};

void fill(std::vector<int>* order, int from, int to, int pattern) {
  for (int b = from; b < to && b < songBars; ++b) (*order)[b] = pattern;
}
// Fills bars [from, to) cycling through `cycle` (one pattern per bar).
void fillCycle(std::vector<int>* order, int from, int to, std::initializer_list<int> cycle) {
  std::vector<int> c(cycle);
  for (int b = from; b < to && b < songBars; ++b) (*order)[b] = c[(b - from) % c.size()];
}

std::vector<Track> makeTracks() {
  std::vector<Track> t(trackCount);
  for (Track& tr : t) tr.order.assign(songBars, -1);

  // Kick: four to the floor. In the intro the same drum, softer, is the pulse on every beat.
  t[tKick] = Track{Inst::Kick, {drums("X...X...X...X..."), drums("x...x...x...x...")}, t[tKick].order};
  fill(&t[tKick].order, 0, barMain1, 1);
  fill(&t[tKick].order, barMain1, barBreak1, 0);
  fill(&t[tKick].order, barMain2, barBreakdown, 0);
  fill(&t[tKick].order, barDrop, barBreak2, 0);
  fill(&t[tKick].order, barMain3, barOutro, 0);
  t[tKick].level = 1.55f;

  // Bass: rolling sixteenths between the kicks; the drop bounces octaves.
  t[tBass].inst = Inst::Bass;
  t[tBass].chordRelative = true;
  t[tBass].octave = -12;
  t[tBass].patterns = {
      notes("-:1 0:1 0:1 0:1 -:1 0:1 0:1 0:1 -:1 0:1 0:1 0:1 -:1 0:1 0:1 0:1", true),
      notes("-:1 0:1 0:1 0:1 -:1 0:1 0:1 0:1 -:1 0:1 0:1 3:1 -:1 0:1 2:1 3:1", true),
      notes("-:1 0:1 3:1 0:1 -:1 0:1 3:1 0:1 -:1 0:1 3:1 0:1 -:1 0:1 3:1 2:1", true),
  };
  fillCycle(&t[tBass].order, barMain1, barBreak1, {0, 0, 0, 1});
  fillCycle(&t[tBass].order, barMain2, barBreakdown, {0, 0, 0, 1});
  fillCycle(&t[tBass].order, barDrop, barBreak2, {2, 2, 2, 1});
  fillCycle(&t[tBass].order, barMain3, barOutro, {0, 0, 0, 1});
  t[tBass].level = 0.55f;
  t[tBass].duck = 0.92f;

  // Sub: a sine under the bass, one note per beat, ducked under the kick.
  t[tSub].inst = Inst::Sub;
  t[tSub].chordRelative = true;
  t[tSub].octave = -24;
  t[tSub].patterns = {notes("0:4 0:4 0:4 0:4", true)};
  t[tSub].order = t[tBass].order;
  for (int& o : t[tSub].order) o = o >= 0 ? 0 : -1;
  t[tSub].level = 0.42f;
  t[tSub].duck = 0.8f;

  // Hats: off-beat eighths in the intro, sixteenths in the main parts.
  t[tHat].inst = Inst::Hat;
  t[tHat].patterns = {drums("..x...x...x...x."), drums("o.x.o.xoo.x.o.xo"), drums("oxXxoxXxoxXxoxXX")};
  fill(&t[tHat].order, 8, barMain1, 0);
  fill(&t[tHat].order, barMain1, barBreak1, 1);
  fill(&t[tHat].order, barMain2, barBreakdown, 1);
  fill(&t[tHat].order, 68, barBuild, 0);
  fill(&t[tHat].order, barDrop, barBreak2, 2);
  fill(&t[tHat].order, barMain3, barOutro, 1);
  fill(&t[tHat].order, barOutro, barOutro + 4, 0);
  t[tHat].level = 0.16f;
  t[tHat].pan = 0.15f;
  t[tHat].reverb = 0.05f;

  t[tOpenHat].inst = Inst::OpenHat;
  t[tOpenHat].patterns = {drums("..x...x...x...x.")};
  fill(&t[tOpenHat].order, barMain2, barBreakdown, 0);
  fill(&t[tOpenHat].order, barDrop, barBreak2, 0);
  fill(&t[tOpenHat].order, barMain3 + 8, barOutro, 0);
  t[tOpenHat].level = 0.13f;
  t[tOpenHat].pan = -0.2f;
  t[tOpenHat].reverb = 0.08f;

  // Clap on two and four, with a pickup at the end of every fourth bar.
  t[tClap].inst = Inst::Clap;
  t[tClap].patterns = {drums("....X.......X..."), drums("....X.......X.ox")};
  fillCycle(&t[tClap].order, barMain1 + 4, barBreak1, {0, 0, 0, 1});
  fillCycle(&t[tClap].order, barMain2, barBreakdown, {0, 0, 0, 1});
  fillCycle(&t[tClap].order, barDrop, barBreak2, {0, 0, 0, 1});
  fillCycle(&t[tClap].order, barMain3, barOutro, {0, 0, 0, 1});
  t[tClap].level = 0.34f;
  t[tClap].reverb = 0.22f;

  // Snare: the fills of the one-bar breaks and the build whose hits grow beat by beat.
  t[tSnare].inst = Inst::Snare;
  t[tSnare].patterns = {drums("............oxxX"), drums("o...o.x.oxxxXXXX")};
  t[tSnare].order[barBreak1] = 0;
  t[tSnare].order[barBreak2] = 0;
  t[tSnare].order[barBuild] = 1;
  t[tSnare].level = 0.36f;
  t[tSnare].reverb = 0.2f;

  // Pad: the chord of every bar, held.
  t[tPad].inst = Inst::Pad;
  t[tPad].patterns = {notes("0:16", true)};
  fill(&t[tPad].order, 0, songBars, 0);
  t[tPad].level = 0.11f;
  t[tPad].reverb = 0.35f;
  t[tPad].duck = 0.55f;

  // Pluck: a sixteenth-note arpeggio over the chord, through the echo.
  t[tPluck].inst = Inst::Pluck;
  t[tPluck].chordRelative = true;
  t[tPluck].octave = 12;
  t[tPluck].patterns = {
      notes("0:1 1:1 2:1 3:1 2:1 1:1 0:1 1:1 2:1 3:1 4:1 3:1 2:1 1:1 2:1 3:1", true),
      notes("3:1 2:1 1:1 2:1 3:1 4:1 5:1 4:1 3:1 2:1 1:1 2:1 3:1 2:1 4:1 5:1", true),
      notes("0:2 2:2 3:2 2:2 1:2 2:2 3:2 4:2", true),
  };
  fillCycle(&t[tPluck].order, barMain2, barBreakdown, {0, 0, 0, 1});
  fill(&t[tPluck].order, 66, barBuild, 2);
  fillCycle(&t[tPluck].order, barDrop, barBreak2, {0, 1});
  fillCycle(&t[tPluck].order, barMain3, barOutro, {0, 0, 0, 1});
  fill(&t[tPluck].order, barOutro, songBars, 2);
  t[tPluck].level = 0.13f;
  t[tPluck].pan = -0.1f;
  t[tPluck].reverb = 0.2f;
  t[tPluck].delay = 0.3f;
  t[tPluck].duck = 0.4f;

  // Lead: the hook, eight bars over two rounds of the progression.
  t[tLead].inst = Inst::Lead;
  t[tLead].patterns = {
      notes("E5:3 E5:3 A5:2 G5:3 E5:3 D5:2", false),
      notes("C5:3 C5:3 F5:2 E5:3 C5:3 A4:2", false),
      notes("G4:3 C5:3 E5:2 G5:3 E5:3 C5:2", false),
      notes("D5:3 B4:3 D5:2 G5:6 -:2", false),
      notes("E5:3 E5:3 A5:2 B5:3 A5:3 E5:2", false),
      notes("F5:3 E5:3 C5:2 A5:3 G5:3 F5:2", false),
      notes("E5:3 G5:3 C6:2 B5:3 G5:3 E5:2", false),
      notes("D5:3 E5:3 D5:2 B4:8", false),
      // The answer: the hook's rhythm turned upwards, for the last main part.
      notes("A5:4 G5:2 E5:2 A5:4 B5:2 C6:2", false),
      notes("C6:3 A5:3 F5:2 A5:4 G5:4", false),
      notes("G5:3 E5:3 C5:2 E5:4 G5:4", false),
      notes("B5:3 G5:3 D5:2 G5:8", false),
  };
  fillCycle(&t[tLead].order, barLead, barBreakdown, {0, 1, 2, 3, 4, 5, 6, 7});
  fillCycle(&t[tLead].order, barDrop, barBreak2, {0, 1, 2, 3, 4, 5, 6, 7});
  fillCycle(&t[tLead].order, barMain3 + 8, barOutro, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 8, 9, 10, 3});
  t[tLead].level = 0.17f;
  t[tLead].reverb = 0.25f;
  t[tLead].delay = 0.22f;
  t[tLead].duck = 0.2f;

  // In the drop the hook is doubled an octave up.
  t[tLeadHigh] = t[tLead];
  t[tLeadHigh].order.assign(songBars, -1);
  fillCycle(&t[tLeadHigh].order, barDrop, barBreak2, {0, 1, 2, 3, 4, 5, 6, 7});
  t[tLeadHigh].octave = 12;
  t[tLeadHigh].level = 0.06f;
  t[tLeadHigh].pan = 0.25f;
  t[tLeadHigh].delay = 0.3f;

  // Bell: the slow melody of the breakdown, and a few notes in the intro and the outro.
  t[tBell].inst = Inst::Bell;
  t[tBell].patterns = {
      notes("C5:6 A4:2 C5:4 F5:4", false),   notes("D5:6 B4:2 D5:4 G5:4", false),
      notes("E5:6 B4:2 E5:4 G5:4", false),   notes("A5:8 G5:4 E5:4", false),
      notes("F5:6 E5:2 C5:4 A4:4", false),   notes("B4:6 D5:2 G5:4 B5:4", false),
      notes("C6:8 B5:4 A5:4", false),        notes("G#5:4 B5:4 E6:8", false),
      notes("E5:8 A5:8", false),             notes("C5:8 F5:8", false),
      notes("E5:8 G5:8", false),             notes("D5:8 B4:8", false),
      notes("-:8 E5:4 C5:4", false),  // the pickup into the breakdown
  };
  t[tBell].order[barBreakdown] = 12;
  fillCycle(&t[tBell].order, 64, barDrop, {0, 1, 2, 3, 4, 5, 6, 7});
  fillCycle(&t[tBell].order, 4, barMain1, {8, 9, 10, 11});
  fillCycle(&t[tBell].order, barOutro, songBars, {8, 9, 10, 11});
  t[tBell].level = 0.16f;
  t[tBell].reverb = 0.5f;
  t[tBell].delay = 0.3f;
  t[tBell].pan = 0.1f;

  // Crash at the head of the sections, risers into them.
  t[tCrash].inst = Inst::Crash;
  t[tCrash].patterns = {drums("X...............")};
  for (int b : {barMain1, barMain2, barLead, barBreakdown, barDrop, barDrop + 8, barDrop + 16, barMain3, barMain3 + 16})
    t[tCrash].order[b] = 0;
  t[tCrash].level = 0.2f;
  t[tCrash].reverb = 0.3f;

  t[tRiser].inst = Inst::Riser;
  t[tRiser].patterns = {notes("0:16", true), notes("0:16", true)};
  t[tRiser].order[14] = 0;
  t[tRiser].order[barBreak1] = 1;
  t[tRiser].order[69] = 0;
  t[tRiser].order[barBreak2] = 1;
  t[tRiser].level = 0.2f;
  t[tRiser].reverb = 0.3f;
  return t;
}

// ---------------------------------------------------------------- 5. Instruments

struct Event {
  int64_t start, length;  // samples
  float pitch;            // MIDI note
  float velocity;
  int bar;
};

// Notes of a track in time order, from its order list and, if chord-relative, the chords.
std::vector<Event> trackEvents(const Track& tr, int trackIndex, const std::vector<int>& chordsPerBar) {
  std::vector<Event> ev;
  for (int b = 0; b < songBars; ++b) {
    if (tr.order[b] < 0) continue;
    const Pattern& p = tr.patterns[tr.order[b]];
    const Chord& ch = chords[chordsPerBar[b]];
    for (int s = 0; s < 16; ++s) {
      const Step& st = p.steps[s];
      if (!st.on) continue;
      int64_t from = static_cast<int64_t>(b) * 16 + s;
      Event e;
      e.start = stepStart(from);
      e.length = stepStart(from + st.length) - e.start;
      e.velocity = st.velocity;
      e.bar = b;
      if (tr.inst == Inst::Pad) {
        for (int k = 0; k < 3; ++k) {
          e.pitch = static_cast<float>(ch.voicing[k]);
          ev.push_back(e);
        }
        continue;
      }
      if (tr.chordRelative) {
        int d = static_cast<int>(st.pitch);
        e.pitch = static_cast<float>(ch.root + ch.tones[d % 3] + 12 * (d / 3) + tr.octave);
      } else {
        e.pitch = st.pitch + static_cast<float>(tr.octave);
      }
      ev.push_back(e);
    }
  }
  (void)trackIndex;
  return ev;
}

// Parameters a voice reads from its track's automation, once per block.
struct TrackControl {
  float cutoff = 1.0f;  // multiplier of the instrument's own filter
};

// An exponential decay computed by one multiplication per sample instead of an exp().
struct Decay {
  float value = 0.0f, factor = 1.0f;
  void start(float from, float ratePerSecond) {
    value = from;
    factor = std::exp(-ratePerSecond / synthRate);
  }
  float next() {
    float v = value;
    value *= factor;
    return v;
  }
};

// Attack (linear), decay towards the sustain level and release, as a small state machine.
struct Envelope {
  float level = 0.0f, attackStep = 0.0f, decayCoef = 0.0f, releaseFactor = 1.0f, sustain = 1.0f;
  bool attacking = true;
  void start(const Adsr& a) {
    attackStep = 1.0f / (a.attack * synthRate);
    decayCoef = 1.0f - std::exp(-1.0f / (a.decay * synthRate));
    releaseFactor = std::exp(-1.0f / (a.release * synthRate));
    sustain = a.sustain;
  }
  float next(bool gateOn) {
    if (!gateOn) return level *= releaseFactor;
    if (attacking) {
      level += attackStep;
      if (level >= 1.0f) {
        level = 1.0f;
        attacking = false;
      }
    } else {
      level += (sustain - level) * decayCoef;
    }
    return level;
  }
};

struct Voice {
  Event e;
  int64_t t = 0;  // samples since the start
  Osc osc[4];
  Svf f1, f2;
  Noise noise;
  Decay d[4];
  Decay release;  // started when the gate closes
  Envelope env;
};

// Seconds a voice keeps sounding after its gate closes.
float tailSeconds(Inst inst) {
  switch (inst) {
    case Inst::Kick: return 0.5f;
    case Inst::Bass: return 0.04f;
    case Inst::Sub: return 0.04f;
    case Inst::Hat: return 0.25f;
    case Inst::OpenHat: return 0.6f;
    case Inst::Clap: return 0.6f;
    case Inst::Snare: return 0.5f;
    case Inst::Pad: return 1.6f;
    case Inst::Pluck: return 0.6f;
    case Inst::Lead: return 0.6f;
    case Inst::Bell: return 2.5f;
    case Inst::Crash: return 3.0f;
    case Inst::Riser: return 0.1f;
  }
  return 0.5f;
}

constexpr float invRate = 1.0f / synthRate;

// The lead's vibrato sets in a moment after the note starts, as a player's would.
float smoothstepVib(float t) {
  float x = std::min(1.0f, std::max(0.0f, (t - 0.18f) / 0.3f));
  return x * x * (3.0f - 2.0f * x);
}

// Renders `count` samples of a voice into L and R (added). Returns false when it has finished.
bool renderVoice(Inst inst, Voice& v, float* L, float* R, int count, const TrackControl& ctl) {
  const int64_t gateSamples = v.e.length;
  const int64_t endSamples = gateSamples + static_cast<int64_t>(tailSeconds(inst) * synthRate);
  const float gate = gateSamples * invRate;
  const float hz = midiToHz(v.e.pitch);
  const float inc = hz * invRate;
  const float vel = v.e.velocity;
  if (v.t == 0) {
    // Per-instrument envelopes: d[] decay from their start values at their own rates.
    switch (inst) {
      case Inst::Kick:
        v.d[0].start(120.0f, 45.0f);   // pitch sweep
        v.d[1].start(700.0f, 250.0f);  // the click's fast sweep
        v.d[2].start(1.0f, 7.0f);      // body
        v.d[3].start(0.15f, 900.0f);   // noise transient
        break;
      case Inst::Bass: v.d[0].start(1400.0f * vel, 16.0f); break;
      case Inst::Hat: v.d[0].start(vel, 55.0f); break;
      case Inst::OpenHat: v.d[0].start(vel, 9.0f); break;
      case Inst::Snare:
        v.d[0].start(1.3f, 16.0f);
        v.d[1].start(0.5f, 25.0f);
        v.d[2].start(60.0f, 40.0f);
        break;
      case Inst::Pad: v.env.start(Adsr{0.35f, 1.2f, 0.8f, 0.7f}); break;
      case Inst::Pluck:
        v.d[0].start(4200.0f, 14.0f);
        v.d[1].start(1.0f, 5.0f);
        break;
      case Inst::Lead:
        v.env.start(Adsr{0.008f, 0.35f, 0.72f, 0.16f});
        v.d[0].start(2600.0f, 6.0f);
        break;
      case Inst::Bell:
        v.d[0].start(2.2f, 3.0f);  // modulation index
        v.d[1].start(0.8f, 1.5f);  // second pair's index
        v.d[2].start(1.0f, 1.3f);  // amplitude
        break;
      case Inst::Crash: v.d[0].start(vel, 1.7f); break;
      default: break;
    }
  }
  for (int i = 0; i < count; ++i, ++v.t) {
    if (v.t >= endSamples) return false;
    const float t = v.t * invRate;
    const bool gateOn = v.t < gateSamples;
    float l = 0.0f, r = 0.0f;
    switch (inst) {
      case Inst::Kick: {
        // A sine swept down from a click to 46 Hz, with a short noise transient.
        float f = 46.0f + v.d[0].next() + v.d[1].next();
        float body = v.osc[0].sine(f * invRate);
        float tailCut = t < 0.42f ? 1.0f : std::max(0.0f, 1.0f - (t - 0.42f) * 12.5f);
        float amp = std::min(1.0f, t * 1500.0f) * v.d[2].next() * tailCut;
        float click = v.noise.next() * v.d[3].next();
        l = r = (body * amp + click) * vel;  // unclipped: the punch is in its first peak
        break;
      }
      case Inst::Bass: {
        float a = v.osc[0].saw(inc) + 0.6f * v.osc[1].pulse(inc * 1.004f, 0.5f);
        float cut = v.d[0].next();
        if ((v.t & 7) == 0) v.f1.set((260.0f + cut) * ctl.cutoff, 1.1f);
        v.f1.process(a);
        if (v.t == gateSamples * 85 / 100) v.release.start(1.0f, 90.0f);
        float env = std::min(1.0f, t * 400.0f) * (v.t < gateSamples * 85 / 100 ? 1.0f : v.release.next());
        l = r = softClip(v.f1.low * 1.6f) * env * vel;
        break;
      }
      case Inst::Sub: {
        // Legato: each note holds to the next one, so the low end never drops out.
        if (v.t == gateSamples) v.release.start(1.0f, 200.0f);
        float env = std::min(1.0f, t * 150.0f) * (gateOn ? 1.0f : v.release.next());
        l = r = v.osc[0].sine(inc) * env * vel;
        break;
      }
      case Inst::Hat:
      case Inst::OpenHat: {
        if (v.t == 0) {
          v.f1.set(inst == Inst::Hat ? 8500.0f : 7000.0f, 0.8f);
          v.f2.set(11000.0f, 1.5f);
        }
        v.f1.process(v.noise.next());
        v.f2.process(v.f1.high);
        float x = (v.f1.high * 0.6f + v.f2.band * 0.8f) * v.d[0].next() * std::min(1.0f, t * 3000.0f);
        float pan = ((v.e.start / 5088) % 2) ? 0.2f : -0.2f;  // alternate sides by step
        l = x * (1.0f - pan);
        r = x * (1.0f + pan);
        break;
      }
      case Inst::Clap: {
        if (v.t == 0) {
          v.f1.set(1300.0f, 1.4f);
          v.f2.set(2600.0f, 1.0f);
        }
        // Three quick bursts 11 ms apart, then the room's tail.
        for (int k = 0; k < 3; ++k)
          if (v.t == static_cast<int64_t>(0.011f * k * synthRate)) v.d[k].start(1.0f, 180.0f);
        if (v.t == static_cast<int64_t>(0.02f * synthRate)) v.d[3].start(1.0f, 11.0f);
        float n = v.noise.next();
        v.f1.process(n);
        v.f2.process(n);
        float shape = v.d[0].next() + v.d[1].next() + v.d[2].next() + v.d[3].next();
        float x = (v.f1.band * 1.6f + v.f2.band * 0.6f) * shape * vel;
        l = x * 1.05f;
        r = x * 0.95f;
        break;
      }
      case Inst::Snare: {
        if (v.t == 0) v.f1.set(2200.0f, 0.9f);
        v.f1.process(v.noise.next());
        float tone = v.osc[0].sine((185.0f + v.d[2].next()) * invRate) * v.d[1].next();
        float x = (v.f1.band * v.d[0].next() + tone) * std::min(1.0f, t * 2000.0f) * vel;
        l = r = x;
        break;
      }
      case Inst::Pad: {
        // Three detuned saws spread across the stereo field, one low-pass per side.
        if ((v.t & 63) == 0) {
          float c = 1800.0f * ctl.cutoff;
          v.f1.set(c, 0.8f);
          v.f2.set(c, 0.8f);
        }
        float s0 = v.osc[0].saw(inc * 0.99595f), s1 = v.osc[1].saw(inc), s2 = v.osc[2].saw(inc * 1.00406f);
        v.f1.process(s0 + 0.7f * s1);
        v.f2.process(s2 + 0.7f * s1);
        float a = v.env.next(gateOn) * vel;
        l = v.f1.low * a;
        r = v.f2.low * a;
        break;
      }
      case Inst::Pluck: {
        float a = v.osc[0].pulse(inc, 0.3f) + v.osc[1].pulse(inc * 1.003f, 0.3f);
        float cut = v.d[0].next();
        if ((v.t & 15) == 0) v.f1.set((350.0f + cut) * ctl.cutoff, 1.6f);
        v.f1.process(a);
        if (v.t == gateSamples) v.release.start(1.0f, 14.0f);
        float env = std::min(1.0f, t * 800.0f) * v.d[1].next() * (gateOn ? 1.0f : v.release.next());
        l = r = v.f1.low * env * vel;
        break;
      }
      case Inst::Lead: {
        float vib = 1.0f + 0.006f * fastSin(t * 5.5f) * smoothstepVib(t);
        float li = inc * vib;
        float a = v.osc[0].saw(li * 0.9948f) + v.osc[1].saw(li * 1.0052f);
        float b = 0.5f * v.osc[2].pulse(li * 0.5f, 0.5f);
        float cut = v.d[0].next();
        if ((v.t & 15) == 0) {
          v.f1.set(2400.0f + cut, 0.9f);
          v.f2.set(2400.0f + cut, 0.9f);
        }
        v.f1.process(a * 0.6f + b);
        v.f2.process(v.osc[3].saw(li) * 0.6f + b);
        float e = v.env.next(gateOn) * vel;
        l = softClip(v.f1.low * 0.9f) * e;
        r = softClip(v.f2.low * 0.9f) * e;
        break;
      }
      case Inst::Bell: {
        // Two-operator FM: an inharmonic modulator at 3.5x whose index dies away quickly, and a
        // softer 2:1 pair for the body.
        float m = v.osc[1].sine(inc * 3.5f) * (v.d[0].next() + 0.3f);
        float c = fastSin(v.osc[0].phase + m * 0.159155f);
        v.osc[0].phase += inc;
        if (v.osc[0].phase >= 1.0f) v.osc[0].phase -= 1.0f;
        float m2 = v.osc[3].sine(inc * 2.0f) * v.d[1].next();
        float c2 = fastSin(v.osc[2].phase + m2 * 0.159155f);
        v.osc[2].phase += inc * 1.0007f;
        if (v.osc[2].phase >= 1.0f) v.osc[2].phase -= 1.0f;
        if (v.t == gateSamples) v.release.start(1.0f, 3.0f);
        float env = std::min(1.0f, t * 600.0f) * v.d[2].next() * (gateOn ? 1.0f : v.release.next()) * vel;
        l = (0.7f * c + 0.5f * c2) * env;
        r = (0.5f * c + 0.7f * c2) * env;
        break;
      }
      case Inst::Crash: {
        if (v.t == 0) {
          v.f1.set(5200.0f, 0.7f);
          v.f2.set(5200.0f, 0.7f);
        }
        v.f1.process(v.noise.next());
        v.f2.process(v.noise.next());
        float env = v.d[0].next() * std::min(1.0f, t * 2000.0f);
        l = v.f1.high * env;
        r = v.f2.high * env;
        break;
      }
      case Inst::Riser: {
        // Filtered noise sweeping up over the note, growing louder.
        float pos = std::min(1.0f, t / gate);
        if ((v.t & 31) == 0) {
          float c = 300.0f * std::exp2(pos * 4.6f);
          v.f1.set(c, 2.2f);
          v.f2.set(c * 1.03f, 2.2f);
        }
        v.f1.process(v.noise.next());
        v.f2.process(v.noise.next());
        if (v.t == gateSamples) v.release.start(1.0f, 60.0f);
        float env = pos * pos * (gateOn ? 1.0f : v.release.next()) * vel;
        l = v.f1.band * env;
        r = v.f2.band * env;
        break;
      }
    }
    L[i] += l;
    R[i] += r;
  }
  return true;
}

// ---------------------------------------------------------------- 6. Automation

// Level multiplier and filter multiplier of a track at bar position x (fractional bars).
struct Automation {
  float gain = 1.0f;
  float cutoff = 1.0f;
};

float ramp(float x, float x0, float x1, float v0, float v1) {
  float t = std::min(1.0f, std::max(0.0f, (x - x0) / (x1 - x0)));
  return v0 + (v1 - v0) * t;
}

Automation automationAt(int track, float x) {
  Automation a;
  switch (track) {
    case tKick:
      if (x < barMain1) a.gain = ramp(x, 0.0f, barMain1, 0.55f, 0.8f);  // the intro's rising pulse
      break;
    case tPad:
      if (x < barMain1) {
        a.gain = ramp(x, 0.0f, barMain1, 0.85f, 1.0f);
        a.cutoff = 0.25f * std::pow(5.0f, x / barMain1);  // the intro's slow rise
      } else if (x < barBreakdown) {
        a.gain = x < barMain2 ? 0.55f : 0.5f;
        a.cutoff = x < barBreak1 + 1 && x >= barBreak1 ? 1.4f : 0.8f;
      } else if (x < barDrop) {
        a.gain = ramp(x, barBreakdown, barBuild + 1, 1.1f, 1.8f);  // the slow swell
        a.cutoff = ramp(x, barBreakdown, barBuild + 1, 0.5f, 2.4f);
      } else if (x < barMain3) {
        a.gain = x >= barBreak2 ? 1.0f : 0.6f;
        a.cutoff = 1.2f;
      } else if (x < barOutro) {
        a.gain = 0.5f;
        a.cutoff = 0.9f;
      } else {
        a.gain = 1.1f;
        a.cutoff = ramp(x, barOutro, songBars, 1.2f, 0.25f);
      }
      break;
    case tPluck:
      if (x < barBreakdown) a.cutoff = ramp(x, barMain2, barLead, 0.35f, 1.0f);
      else if (x < barDrop) a.cutoff = ramp(x, 66.0f, barDrop, 0.4f, 1.2f);
      else if (x < barMain3) a.cutoff = 1.15f;
      else if (x < barOutro) a.cutoff = 0.9f;
      else a.cutoff = ramp(x, barOutro, songBars, 0.8f, 0.2f);
      break;
    case tBell:
      if (x < barMain1) a.gain = ramp(x, 4.0f, 12.0f, 0.5f, 0.8f);
      else if (x >= barBreakdown && x < barDrop) a.gain = 1.5f;  // the breakdown's melody
      break;
    default:
      break;
  }
  return a;
}

// The outro fades to silence over its two patterns.
float masterFade(float x) {
  if (x < barOutro) return 1.0f;
  float t = std::min(1.0f, (x - barOutro) / static_cast<float>(songBars - barOutro - 0.5f));
  float g = 1.0f - t;
  return g * g;
}

// ---------------------------------------------------------------- 7. Render and master

// Side-chain gain reduction shape after a kick (dt in seconds): a 1.5 ms dip, then a recovery
// over 220 ms, so the bass breathes between the kicks.
float duckShape(float dt) {
  if (dt < 0.0f || dt >= 0.22f) return 0.0f;
  float attack = std::min(1.0f, dt / 0.0015f);
  float rel = 1.0f - dt / 0.22f;
  return attack * rel * rel;
}

std::vector<float> mixSong() {
  synthFlushDenormals();
  const int64_t frames = songFrames();
  std::vector<Track> tracks = makeTracks();
  std::vector<int> chordsPerBar = chordOrder();
  std::vector<std::vector<Event>> events(trackCount);
  for (int k = 0; k < trackCount; ++k) events[k] = trackEvents(tracks[k], k, chordsPerBar);
  const std::vector<Event>& kicks = events[tKick];

  StereoDelay delay;
  const double sps = songSamplesPerStep();
  delay.init(static_cast<int>(std::lround(3 * sps)), static_cast<int>(std::lround(4 * sps)), 0.38f, 0.35f);
  Reverb reverb;
  reverb.init(0.86f, 0.3f, static_cast<int>(0.025f * synthRate));
  HighPass master;
  master.init(20.0f);

  std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
  std::vector<std::vector<Voice>> voices(trackCount);
  std::vector<size_t> nextEvent(trackCount, 0);
  size_t kickIndex = 0;

  constexpr int block = 64;
  float tl[block], tr[block], mixL[block], mixR[block], revL[block], revR[block], dlyL[block], dlyR[block];
  float duck[block];
  const double barLen = samplesPerBar();

  for (int64_t b0 = 0; b0 < frames; b0 += block) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - b0));
    const float x = static_cast<float>(b0 / barLen);
    std::fill(mixL, mixL + n, 0.0f);
    std::fill(mixR, mixR + n, 0.0f);
    std::fill(revL, revL + n, 0.0f);
    std::fill(revR, revR + n, 0.0f);
    std::fill(dlyL, dlyL + n, 0.0f);
    std::fill(dlyR, dlyR + n, 0.0f);
    // The side-chain envelope of this block, from the most recent kick.
    for (int i = 0; i < n; ++i) {
      int64_t s = b0 + i;
      while (kickIndex + 1 < kicks.size() && kicks[kickIndex + 1].start <= s) ++kickIndex;
      float d = 0.0f;
      if (!kicks.empty() && kicks[kickIndex].start <= s)
        d = duckShape((s - kicks[kickIndex].start) * invRate) * kicks[kickIndex].velocity;
      duck[i] = d;
    }
    for (int k = 0; k < trackCount; ++k) {
      Track& track = tracks[k];
      std::vector<Event>& ev = events[k];
      std::vector<Voice>& vs = voices[k];
      std::fill(tl, tl + n, 0.0f);
      std::fill(tr, tr + n, 0.0f);
      Automation a = automationAt(k, x);
      TrackControl ctl;
      ctl.cutoff = a.cutoff;
      // Voices starting inside this block begin at their own sample.
      while (nextEvent[k] < ev.size() && ev[nextEvent[k]].start < b0 + n) {
        Voice v;
        v.e = ev[nextEvent[k]];
        v.noise = Noise(hash32(static_cast<uint32_t>(v.e.start) * 31u + static_cast<uint32_t>(k)) | 1u);
        int offset = static_cast<int>(v.e.start - b0);
        if (offset < 0) offset = 0;
        if (renderVoice(track.inst, v, tl + offset, tr + offset, n - offset, ctl)) vs.push_back(v);
        ++nextEvent[k];
      }
      for (size_t j = 0; j < vs.size();) {
        // Voices started in this block have already rendered it.
        if (vs[j].t > 0 && vs[j].e.start + vs[j].t > b0) {
          ++j;
          continue;
        }
        if (renderVoice(track.inst, vs[j], tl, tr, n, ctl)) {
          ++j;
        } else {
          vs[j] = vs.back();
          vs.pop_back();
        }
      }
      if (vs.empty() && (nextEvent[k] >= ev.size() || ev[nextEvent[k]].start >= b0 + n + block)) {
        bool silent = true;  // nothing sounded in this block: skip the mixing
        for (int i = 0; i < n && silent; ++i) silent = tl[i] == 0.0f && tr[i] == 0.0f;
        if (silent) continue;
      }
      const float g = track.level * a.gain;
      const float panL = std::sqrt(0.5f * (1.0f - track.pan)), panR = std::sqrt(0.5f * (1.0f + track.pan));
      for (int i = 0; i < n; ++i) {
        float gg = g * (1.0f - track.duck * duck[i]);
        float l = tl[i] * gg * panL * 1.41421356f, r = tr[i] * gg * panR * 1.41421356f;
        mixL[i] += l;
        mixR[i] += r;
        revL[i] += l * track.reverb;
        revR[i] += r * track.reverb;
        dlyL[i] += l * track.delay;
        dlyR[i] += r * track.delay;
      }
    }
    for (int i = 0; i < n; ++i) {
      float el, er, rl, rr;
      delay.process(dlyL[i], dlyR[i], &el, &er);
      // The echoes also feed the reverb a little, so they sit in the same room.
      reverb.process(revL[i] + 0.3f * el, revR[i] + 0.3f * er, &rl, &rr);
      float ret = 1.0f - 0.35f * duck[i];
      float l = mixL[i] + (el * 0.8f + rl * 1.0f) * ret;
      float r = mixR[i] + (er * 0.8f + rr * 1.0f) * ret;
      master.process(&l, &r);
      float fade = masterFade(static_cast<float>((b0 + i) / barLen));
      out[2 * (b0 + i)] = l * fade;
      out[2 * (b0 + i) + 1] = r * fade;
    }
  }
  return out;
}
}  // namespace

std::vector<int64_t> songKickStarts() {
  std::vector<Track> tracks = makeTracks();
  std::vector<int64_t> starts;
  for (const Event& e : trackEvents(tracks[tKick], tKick, chordOrder())) starts.push_back(e.start);
  return starts;
}

std::vector<float> renderSong() {
  auto t0 = std::chrono::steady_clock::now();
  std::vector<float> mix = mixSong();
  if (std::getenv("VORN_SONG_DEBUG"))
    std::fprintf(stderr, "song: mixed in %.2f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  // Loudness: bring the mix to -14 LUFS integrated, then limit the peaks to -2 dBFS (which keeps
  // the true peak of the encoded file below -1 dBTP). The limiter takes a little loudness away,
  // so the gain is corrected once after a first pass.
  const float ceiling = 0.7943f;
  const double target = -14.0;
  double loud = integratedLoudness(mix, synthRate);
  double gainDb = target - loud;
  std::vector<float> out;
  for (int pass = 0; pass < 2; ++pass) {
    float g = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    out = mix;
    for (float& v : out) v *= g;
    limitStereo(&out, ceiling, 96, 0.08f);
    double after = integratedLoudness(out, synthRate);
    if (std::getenv("VORN_SONG_DEBUG"))
      std::fprintf(stderr, "song: pre %.2f LUFS, gain %.2f dB, after limiter %.2f LUFS\n", loud, gainDb, after);
    gainDb += target - after;
  }
  return out;
}
