// The track parser: line structure, headers, meta, subtitles, text sections, sounds, tunings and waves.
#include "corvale/src/track/format/parser.h"

#include <algorithm>
#include <cmath>

#include "corvale/src/track/format/parser_internal.h"
#include "corvale/src/track/format/readers.h"
#include "corvale/src/track/song/numeric.h"

namespace corvale {
namespace parser_detail {

// Every parse error leaves through this throw. parse_track catches the ParseFailure and pairs its
// message with the current line number. The header marks fail noreturn, so the parse_* helpers
// below need no return after calling it.
void fail(std::string message) { throw ParseFailure{std::move(message)}; }

std::string quoted(std::string_view text) {
  std::string out = "'";
  out += text;
  out += "'";
  return out;
}

// Any token that read_number accepts passes, including inf and nan, so callers that need a bounded
// value check it themselves. The label only names the field in the error text.
float parse_number(std::string_view label, std::string_view token) {
  if (auto v = read_number(token)) return *v;
  fail("invalid number for " + std::string(label) + ": " + quoted(token));
}

uint64_t parse_index(std::string_view label, std::string_view token) {
  if (auto v = read_index(token)) return *v;
  fail("invalid index for " + std::string(label) + ": " + quoted(token));
}

Easing parse_easing(std::string_view token) {
  if (auto e = read_easing(token)) return *e;
  fail("unknown curve " + quoted(token) + " (expected linear, ease-in, ease-out or ease)");
}

// Takes a plain number or a fraction: "3/2" and "1.5" both give 1.5. The split is at the first
// slash, so "1/2/3" fails because "2/3" is not a number. A denominator of 0 or -0 is rejected.
float parse_ratio(std::string_view token) {
  const size_t slash = token.find('/');
  if (slash == std::string_view::npos) return parse_number("ratio", token);
  const float a = parse_number("ratio numerator", token.substr(0, slash));
  const float b = parse_number("ratio denominator", token.substr(slash + 1));
  if (b == 0.0f) fail("ratio has zero denominator");
  return a / b;
}

// Joins tokens with single spaces until one ends in a double quote, so white space runs inside the
// quotes collapse: tokens "kick and drum.wav" give kick drum.wav. The first character of tokens[i]
// is dropped unchecked, so the caller must already have seen the opening quote.
std::string parse_quoted_text(Tokens tokens, size_t& i) {
  std::string text(tokens[i].substr(1));
  ++i;
  // An empty text here means the first token was a lone quote, which opens rather than closes the
  // text; a token of two quotes yields an empty text.
  while (text.empty() || text.back() != '"') {
    if (i >= tokens.size()) fail("unterminated note text (missing '\"')");
    text += ' ';
    text += tokens[i];
    ++i;
  }
  text.pop_back();
  return text;
}

// Points are comma-separated, each with x, y and an optional curve word that defaults to EASE. An
// empty piece, as after a trailing comma, fails the token count, and x order is not checked here.
std::vector<CurvePoint> parse_curve_points(std::string_view text) {
  std::vector<CurvePoint> points;
  size_t begin = 0;
  while (true) {
    const size_t comma = text.find(',', begin);
    const std::string_view piece = text.substr(begin, comma == std::string_view::npos ? text.npos : comma - begin);
    const std::vector<std::string_view> t = split_tokens(piece);
    if (t.size() < 2 || t.size() > 3) fail("envelope point needs '<x> <y> [curve]'");
    CurvePoint p;
    p.x = parse_number("envelope x", t[0]);
    p.y = parse_number("envelope y", t[1]);
    p.easing = t.size() == 3 ? parse_easing(t[2]) : EASE;
    points.push_back(p);
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  return points;
}

// Words are matched case-sensitively, and an empty value counts as false.
bool parse_bool(std::string_view label, std::string_view text) {
  if (text == "1" || text == "on" || text == "yes" || text == "true") return true;
  if (text == "0" || text == "off" || text == "no" || text == "false" || text.empty()) return false;
  fail("invalid bool for " + std::string(label) + ": " + quoted(text));
}

// Zero and values above the 32-bit range fail; "+8" is accepted through read_index.
uint32_t parse_positive_int(std::string_view label, std::string_view token) {
  const auto v = read_index(token);
  if (!v || *v == 0 || *v > 0xFFFFFFFFull) {
    fail("invalid positive integer for " + std::string(label) + ": " + quoted(token));
  }
  return static_cast<uint32_t>(*v);
}

// tokens[0] is a prefix of the trimmed text, so cutting its length keeps the rest's inner spacing:
// "title My  Song" gives "My  Song". The line needs at least one token, which parse_line ensures
// by skipping blank lines.
std::string_view rest_after_first_token(const Line& line) {
  return trim_white_space(line.text.substr(line.tokens[0].size()));
}

namespace {

void finish_layer(ParserState& st) {
  if (st.layer) {
    st.track.layers.push_back(std::move(*st.layer));
    st.layer.reset();
  }
}

// Names match ignoring ASCII case. Meta, sounds and subtitles switch state directly; the four
// group names set GroupHeader and remember the group for the following '##' headers. Old header
// forms fail with a hint, and any other name opens a free text section.
void open_section(ParserState& st, std::string_view text) {
  struct Named {
    std::string_view name;
    SectionState state;
    Group group;
  };
  static constexpr Named kSections[] = {
      {"meta", SectionState::Meta, Group::None},
      {"sounds", SectionState::Sounds, Group::None},
      {"subtitles", SectionState::Subtitles, Group::None},
      {"layers", SectionState::GroupHeader, Group::Layers},
      {"motifs", SectionState::GroupHeader, Group::Motifs},
      {"tunings", SectionState::GroupHeader, Group::Tunings},
      {"waves", SectionState::GroupHeader, Group::Waves},
  };
  for (const Named& s : kSections) {
    if (equals_ignoring_ascii_case(text, s.name)) {
      st.state = s.state;
      st.group = s.group;
      return;
    }
  }
  if (equals_ignoring_ascii_case(text, "wavetables")) fail("'# Wavetables' was renamed: use '# Waves'");
  for (std::string_view word : {"Layer", "Motif", "Tuning"}) {
    // Only the exact-case word plus a space matches, so '# Layer Bass' fails, pointing to '##
    // Bass' under '# Layers'.
    if (text.size() > word.size() && text.starts_with(word) && text[word.size()] == ' ') {
      const std::string rest(trim_white_space(text.substr(word.size() + 1)));
      const std::string w(word);
      fail("'# " + w + " " + rest + "' was removed: use '## " + rest + "' under a '# " + w + "s' header");
    }
  }
  // Held by index because later push_backs may reallocate text_sections.
  st.track.text_sections.push_back(TextSection{std::string(text), {}});
  st.text_section = st.track.text_sections.size() - 1;
  st.state = SectionState::TextSection;
  st.group = Group::None;
}

// Each header closes an open layer and clears the after_* flags used by layer_lines.cpp. Under a
// group, try_emplace keeps an existing entry, so a repeated motif, tuning or wave name continues
// it, while a repeated layer name makes a new layer. st.group persists across '##' headers until
// open_section runs.
void parse_header(ParserState& st, std::string_view text) {
  finish_layer(st);
  st.after_layer_note = st.after_motif_use = st.after_motif_note = false;
  if (text.starts_with("##")) {
    const std::string name(trim_white_space(text.substr(2)));
    switch (st.group) {
      case Group::Layers:
        st.layer = Layer{};
        st.layer->name = name;
        st.state = SectionState::InLayer;
        return;
      case Group::Motifs:
        st.track.motifs.try_emplace(name);
        st.motif = name;
        st.state = SectionState::MotifSubsection;
        return;
      case Group::Tunings:
        st.track.tunings.try_emplace(name);
        st.tuning = name;
        st.state = SectionState::TuningSubsection;
        return;
      case Group::Waves:
        st.track.waves.try_emplace(name);
        st.wave = name;
        st.state = SectionState::WaveSubsection;
        return;
      case Group::None:
        // Elsewhere a '##' header outside a group falls through and, with one '#' dropped, becomes
        // a text section named like '# Foo'.
        if (equals_ignoring_ascii_case(name, "tags") &&
            (st.state == SectionState::Meta || st.state == SectionState::Tags)) {
          st.state = SectionState::Tags;
          return;
        }
        break;
    }
  }
  open_section(st, trim_white_space(text.substr(1)));
}

// Keys are exact and case-sensitive; a key given twice keeps the later value.
void parse_meta_line(ParserState& st, const Line& line) {
  const std::string_view key = line.tokens[0];
  const std::string_view value = rest_after_first_token(line);
  if (value.empty()) fail("meta " + quoted(key) + " needs a value");
  if (key == "title") {
    st.track.meta.title = std::string(value);
  } else if (key == "description") {
    st.track.meta.description = std::string(value);
  } else if (key == "author") {
    st.track.meta.author = std::string(value);
  } else {
    fail("unknown meta key " + quoted(key));
  }
}

// The text may be empty; subtitles are put in beat order only in finish_track.
void parse_subtitle_line(ParserState& st, const Line& line) {
  Subtitle s;
  s.beat = parse_number("subtitle beat", line.tokens[0]);
  s.text = std::string(rest_after_first_token(line));
  st.track.subtitles.push_back(std::move(s));
}

// vibrato / tremolo: <rate> <depth> [wave]
Lfo parse_lfo(std::string_view keyword, Tokens t) {
  // parse_sound_parameter guarantees two tokens, so the rate is read before the depth count is
  // checked. A fourth token goes through the wave aliases, an absent one leaves the wave empty,
  // and later tokens are ignored.
  Lfo lfo;
  lfo.rate = parse_number(keyword, t[1]);
  if (t.size() < 3) fail(std::string(keyword) + " needs <rate> <depth>");
  lfo.depth = parse_number(keyword, t[2]);
  lfo.wave = t.size() > 3 ? normalize_wave_name(t[3]) : std::string();
  return lfo;
}

// "arpeggio 0 4 7 rate 12" gives offsets 0, 4, 7 at 12 steps per second. The first offset is
// required, so "arpeggio rate 12" fails as an invalid number. The negated test rejects NaN and
// non-positive rates, and tokens after the rate value are ignored.
Arpeggio parse_sound_arpeggio(Tokens t) {
  Arpeggio arp;
  arp.offsets.push_back(parse_number("arpeggio offset", t[1]));
  for (size_t i = 2;; ++i) {
    if (i >= t.size()) fail("arpeggio needs 'rate <steps per second>'");
    if (t[i] == "rate") {
      if (i + 1 >= t.size()) fail("arpeggio rate needs a value");
      arp.rate = parse_number("arpeggio rate", t[i + 1]);
      if (!(arp.rate > 0)) fail("arpeggio needs 'rate <steps per second>'");
      return arp;
    }
    arp.offsets.push_back(parse_number("arpeggio offset", t[i]));
  }
}

// After the text come keyword-value pairs: "voice ah tilt -3 ensemble 4" gives text ah, a Tilt
// param of -3 and an ensemble of 4. Repeated params are all appended, a repeated ensemble keeps
// the last count, and 0 is accepted.
void parse_voice(VoiceSettings& voice, Tokens t) {
  voice.text = std::string(t[1]);
  for (size_t i = 2; i < t.size(); i += 2) {
    const std::string_view word = t[i];
    std::optional<VoiceParam> kind;
    if (word == "formant-shift") kind = VoiceParam::FormantShift;
    if (word == "tilt") kind = VoiceParam::Tilt;
    if (word == "breathiness") kind = VoiceParam::Breathiness;
    if (word == "vibrato") kind = VoiceParam::Vibrato;
    if (kind) {
      if (i + 1 >= t.size()) fail("voice " + quoted(word) + " needs a value");
      voice.params.emplace_back(*kind, parse_number(word, t[i + 1]));
    } else if (word == "ensemble") {
      if (i + 1 >= t.size()) fail("voice 'ensemble' needs a singer count");
      const auto count = read_index(t[i + 1]);
      if (!count) fail("invalid ensemble count " + quoted(t[i + 1]));
      voice.ensemble = *count;
    } else {
      fail("unknown voice parameter " + quoted(word));
    }
  }
}

// Takes sample "kick.wav", optionally followed by @36..48 or @ 36..48. Without a range the zone
// keeps its default bounds, low and high are not compared, and later tokens are ignored. Sound
// lines split on commas first, so a file name cannot hold a comma.
SampleZone parse_sample_zone(Tokens t) {
  if (t[1].empty() || t[1][0] != '"') fail("sample needs a quoted file: sample \"kick.wav\"");
  size_t i = 1;
  SampleZone zone;
  zone.file = parse_quoted_text(t, i);
  if (i >= t.size()) return zone;
  const std::string_view token = t[i];
  if (token[0] != '@') fail("unexpected sample token " + quoted(token));
  std::string_view range = token.substr(1);
  if (range.empty()) {
    if (i + 1 >= t.size()) fail("sample range needs '<low>..<high>' after '@'");
    range = t[i + 1];
  }
  const size_t dots = range.find("..");
  if (dots == std::string_view::npos) fail("sample range must be '<low>..<high>'");
  zone.low = parse_number("sample range low", range.substr(0, dots));
  zone.high = parse_number("sample range high", range.substr(dots + 2));
  return zone;
}

// Only 'wave' or 'wave@...' arrive here, so a longer keyword has its multiplier after the five
// characters 'wave@': "wave@2 mine 0.5" gives wave mine, multiplier 2, weight 0.5. The name is
// kept as written, without normalize_wave_name.
Partial parse_custom_wave_partial(std::string_view keyword, Tokens t) {
  Partial p;
  if (keyword.size() > 4) p.multiplier = parse_number("multiplier", keyword.substr(5));
  p.wave = std::string(t[1]);
  if (t.size() < 3) fail("wave needs <name> <weight>");
  p.weight = parse_number("wave weight", t[2]);
  return p;
}

// Any keyword not matched earlier lands here as a wave name with optional @multiplier: "sine@3
// 0.2" is sine at 3 with weight 0.2. "square 1 duty 0.25" gives soft_square, since the alias map
// renames square.
Partial parse_partial(std::string_view keyword, Tokens t) {
  Partial p;
  p.weight = parse_number(keyword, t[1]);
  std::string_view wave = keyword;
  if (const size_t at = keyword.find('@'); at != std::string_view::npos) {
    wave = keyword.substr(0, at);
    p.multiplier = parse_number("multiplier", keyword.substr(at + 1));
  } else if (keyword == "sub") {
    wave = "triangle", p.multiplier = 0.5f;
  } else if (keyword == "fifth") {
    wave = "sine", p.multiplier = 1.5f;
  } else if (keyword == "octave") {
    wave = "sine", p.multiplier = 2.0f;
  }
  p.wave = normalize_wave_name(wave);
  if (t.size() > 2) {
    if (t[2] != "duty") fail("unexpected harmonic token " + quoted(t[2]) + " (only 'duty <width>')");
    if (t.size() < 4) fail("duty needs a width in 0..1");
    p.duty = parse_number("duty", t[3]);
    if (p.duty < 0 || p.duty > 1) fail("duty must be within 0..1");
  }
  return p;
}

// At least two tokens are checked here, so every branch may read t[1]. The 'wave' test must
// precede the final fallback, which would otherwise try to read the wave name as a weight.
void parse_sound_parameter(Sound& sound, Tokens t) {
  const std::string_view kw = t[0];
  if (t.size() < 2) fail("missing value for " + quoted(kw));
  auto stage = [&](EnvelopeStage& s) {
    s.seconds = parse_number("duration", t[1]);
    s.easing = t.size() > 2 ? parse_easing(t[2]) : EASE;
  };
  if (kw == "attack") return stage(sound.attack);
  if (kw == "decay") return stage(sound.decay);
  if (kw == "release") return stage(sound.release);
  if (kw == "sustain") return void(sound.sustain = parse_number(kw, t[1]));
  if (kw == "noise") return void(sound.noise = parse_number(kw, t[1]));
  if (kw == "volume") return void(sound.volume = parse_number(kw, t[1]));
  if (kw == "distortion") return void(sound.distortion = parse_number(kw, t[1]));
  if (kw == "detune") return void(sound.detune = parse_number(kw, t[1]));
  if (kw == "vol-jitter") return void(sound.vol_jitter = parse_number(kw, t[1]));
  // Unlike parse_positive_int, zero steps is allowed.
  if (kw == "steps") {
    const auto v = read_index(t[1]);
    if (!v || *v > 0xFFFFFFFFull) fail("invalid steps count " + quoted(t[1]));
    sound.steps = static_cast<uint32_t>(*v);
    return;
  }
  if (kw == "vibrato") return void(sound.vibrato = parse_lfo(kw, t));
  if (kw == "tremolo") return void(sound.tremolo = parse_lfo(kw, t));
  if (kw == "slide") {
    sound.slide_amount = parse_number("slide amount", t[1]);
    if (t.size() < 3) fail("slide needs <amount> <time>");
    sound.slide_time = parse_number("slide time", t[2]);
    return;
  }
  if (kw == "arpeggio") return void(sound.arpeggio = parse_sound_arpeggio(t));
  if (kw == "voice") return parse_voice(sound.voice, t);
  if (kw == "sample") return sound.sample_zones.push_back(parse_sample_zone(t));
  if (kw == "wave" || kw.starts_with("wave@")) return sound.partials.push_back(parse_custom_wave_partial(kw, t));
  sound.partials.push_back(parse_partial(kw, t));
}

// The name is cut at the first colon: "bass: sine 1, attack 0.01 linear" makes sound bass. Empty
// pieces between commas are skipped. Defining a name again replaces the whole earlier sound, and
// the name stays in defined_sounds once.
void parse_sound_line(ParserState& st, const Line& line) {
  const size_t colon = line.text.find(':');
  if (colon == std::string_view::npos) fail("sound definition needs ':'");
  const std::string name(trim_white_space(line.text.substr(0, colon)));
  if (name.empty()) fail("sound name empty");
  Sound sound;
  std::string_view params = line.text.substr(colon + 1);
  while (true) {
    const size_t comma = params.find(',');
    const std::string_view param = trim_white_space(params.substr(0, comma));
    if (!param.empty()) {
      const std::vector<std::string_view> tokens = split_tokens(param);
      parse_sound_parameter(sound, tokens);
    }
    if (comma == std::string_view::npos) break;
    params.remove_prefix(comma + 1);
  }
  st.track.sounds.insert_or_assign(name, std::move(sound));
  st.track.defined_sounds.insert(name);
}

// The tuning already exists from its '##' header. 'equal N' replaces all ratios and sets the
// period to 2, and 'period' takes one ratio. Any other line appends each token as a ratio, as in
// '1 9/8 5/4'. Lines apply in order, so a later period wins.
void parse_tuning_line(ParserState& st, const Line& line) {
  Tuning& tuning = st.track.tunings[st.tuning];
  const Tokens t = line.tokens;
  if (t[0] == "equal") {
    if (t.size() < 2) fail("equal needs a step count");
    const auto count = read_index(t[1]);
    if (!count) fail("invalid step count " + quoted(t[1]));
    // 'equal 0' acts as 'equal 1', giving the single ratio 1.
    const uint64_t n = std::max<uint64_t>(*count, 1);
    if (n > MAX_EQUAL_STEPS) {
      fail("too many equal steps " + quoted(t[1]) + " (at most " + std::to_string(MAX_EQUAL_STEPS) + ")");
    }
    tuning.ratios.clear();
    for (uint64_t i = 0; i < n; ++i) {
      // For N = 12: 1, 2^(1/12), up to 2^(11/12), all below the period 2.
      tuning.ratios.push_back(std::exp2(static_cast<float>(i) / static_cast<float>(n)));
    }
    tuning.period = 2.0f;
  } else if (t[0] == "period") {
    if (t.size() < 2) fail("period needs a ratio");
    tuning.period = parse_ratio(t[1]);
  } else {
    for (std::string_view token : t) tuning.ratios.push_back(parse_ratio(token));
  }
}

// One vertex per line, with x within 0..1 and never below the previous x, so equal x values make a
// vertical step. The negated range test also rejects NaN.
void parse_wave_line(ParserState& st, const Line& line) {
  Wave& wave = st.track.waves[st.wave];
  const Tokens t = line.tokens;
  if (t.size() < 2 || t.size() > 3) fail("wave vertex needs '<x> <y>' plus an optional curve");
  CurvePoint p;
  p.x = parse_number("wave x", t[0]);
  p.y = parse_number("wave y", t[1]);
  if (!(p.x >= 0.0f && p.x <= 1.0f)) fail("wave x must be within 0..=1");
  if (!wave.points.empty() && p.x < wave.points.back().x) fail("wave vertices must run in non-decreasing x");
  p.easing = t.size() == 3 ? parse_easing(t[2]) : EASE;
  wave.points.push_back(p);
}

// fail never returns, so the None and GroupHeader cases need no break. Each tag or text section
// line is stored whole as its trimmed text.
void parse_content_line(ParserState& st, const Line& line) {
  switch (st.state) {
    case SectionState::None: fail("content before any section header (use '# Sounds' or '# Layer Name')");
    case SectionState::GroupHeader: fail("content directly under a group header (start a '## <name>' subsection)");
    case SectionState::Meta: return parse_meta_line(st, line);
    case SectionState::Tags: return st.track.meta.tags.push_back(std::string(line.text));
    case SectionState::Subtitles: return parse_subtitle_line(st, line);
    case SectionState::TextSection:
      return st.track.text_sections[st.text_section].lines.push_back(std::string(line.text));
    case SectionState::Sounds: return parse_sound_line(st, line);
    case SectionState::TuningSubsection: return parse_tuning_line(st, line);
    case SectionState::WaveSubsection: return parse_wave_line(st, line);
    case SectionState::InLayer: return parse_layer_line(st, line);
    case SectionState::MotifSubsection: return parse_motif_line(st, line);
  }
}

// Lines are trimmed before dispatch, so a '#' at a line's start opens a header even inside a text
// section. indented checks only the first raw byte for an ASCII space or tab; raw is non-empty
// because text is.
void parse_line(ParserState& st, std::string_view raw) {
  const std::string_view text = trim_white_space(raw);
  if (text.empty()) return;
  if (text[0] == '@') return parse_directive(st, text);
  if (text[0] == '#') return parse_header(st, text);
  Line line;
  line.text = text;
  line.indented = raw[0] == ' ' || raw[0] == '\t';
  line.tokens = split_tokens(text);
  parse_content_line(st, line);
}

// A stable sort, so equal keys keep file order; key points to the float member compared with
// total_order_less.
template <class T, class Member>
void sort_by_total_order(std::vector<T>& items, float Member::*key) {
  std::stable_sort(items.begin(), items.end(),
                   [key](const T& a, const T& b) { return total_order_less(a.*key, b.*key); });
}

// Tunings are divided by their first ratio: {2, 2.5, 3} becomes {1, 1.25, 1.5}. An empty tuning
// becomes {1}, and a first ratio of 0 or 1 leaves the tuning unchanged. The period is never
// divided.
void finish_track(ParserState& st) {
  finish_layer(st);
  Track& track = st.track;
  for (Layer& layer : track.layers) sort_by_total_order(layer.notes, &Note::start);
  for (auto& [name, motif] : track.motifs) sort_by_total_order(motif.notes, &MotifNote::start);
  for (auto& [name, tuning] : track.tunings) {
    if (tuning.ratios.empty()) {
      tuning.ratios.push_back(1.0f);
    } else if (const float first = tuning.ratios[0]; first != 0.0f && first != 1.0f) {
      for (float& r : tuning.ratios) r /= first;
    }
  }
  sort_by_total_order(track.subtitles, &Subtitle::beat);
}

}  // namespace
}  // namespace parser_detail

// One trailing '\r' is removed, so CRLF text reads the same, and a last line without a newline is
// still parsed. The first ParseFailure stops parsing and reports the current line, counted from 1;
// the partly built track is dropped.
Result<Track, ParseError> parse_track(std::string_view text) {
  using namespace parser_detail;
  ParserState st;
  uint32_t line_number = 0;
  try {
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t newline = text.find('\n', pos);
      std::string_view raw = text.substr(pos, newline == std::string_view::npos ? text.npos : newline - pos);
      pos = newline == std::string_view::npos ? text.size() : newline + 1;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      // Saturates rather than wrapping on extremely long inputs.
      if (line_number < UINT32_MAX) ++line_number;
      parse_line(st, raw);
    }
    finish_track(st);
  } catch (ParseFailure& failure) {
    return ParseError{std::move(failure.message), line_number};
  }
  return std::move(st.track);
}

}  // namespace corvale
