// The track parser's layer and motif lines (notes, curves, motif uses, overrides) and the "@" directives.
#include <cmath>

#include "corvale/src/track/format/parser_internal.h"
#include "corvale/src/track/format/readers.h"
#include "corvale/src/track/song/curve.h"
#include "corvale/src/track/song/numeric.h"

namespace corvale::parser_detail {
namespace {

// What the optional tokens after a note's duration give.
struct NoteExtras {
  // Empty means the note has no glide.
  std::vector<CurvePoint> glide;
  // Empty means the volume stays flat over the note.
  std::vector<CurvePoint> volume_points;
  float volume = 1.0f;
  Arpeggio arpeggio;
  std::string text;
  // Set when the quoted text starts with an apostrophe; the apostrophe itself is stripped.
  bool text_apostrophe = false;
};

// A curve word that may follow a glide or vol-ramp value.
Easing optional_curve_word(Tokens t, size_t& i) {
  if (i < t.size()) {
    if (auto e = read_easing(t[i])) {
      ++i;
      return *e;
    }
  }
  return EASE;
}

NoteExtras parse_note_tokens(Tokens t) {
  NoteExtras x;
  size_t i = 0;
  while (i < t.size()) {
    const std::string_view token = t[i];
    if (token[0] == '"') {
      // The quoted text may span several tokens; parse_quoted_text moves `i` past its closing
      // token.
      x.text = parse_quoted_text(t, i);
      x.text_apostrophe = !x.text.empty() && x.text[0] == '\'';
      if (x.text_apostrophe) x.text.erase(0, 1);
    } else if (token == "glide") {
      if (i + 1 >= t.size()) fail("glide needs an offset");
      const float offset = parse_number("glide", t[i + 1]);
      i += 2;
      const Easing easing = optional_curve_word(t, i);
      // A later glide replaces an earlier one. An offset of 0 leaves no curve; "glide 2" gives
      // points (0, 0, EASE) and (1, 2, EASE_LINEAR).
      x.glide.clear();
      if (!(offset == 0.0f)) x.glide = {{0.0f, 0.0f, easing}, {1.0f, offset, EASE_LINEAR}};
    } else if (token == "vol-ramp") {
      if (i + 1 >= t.size()) fail("vol-ramp needs a target factor");
      const float factor = parse_number("vol-ramp", t[i + 1]);
      i += 2;
      const Easing easing = optional_curve_word(t, i);
      x.volume_points.clear();
      // A factor of exactly 1 leaves no volume curve, the same as writing no vol-ramp.
      if (!(factor == 1.0f)) x.volume_points = {{0.0f, 1.0f, easing}, {1.0f, factor, EASE_LINEAR}};
    } else if (token == "volume") {
      if (i + 1 >= t.size()) fail("volume needs a value");
      x.volume = parse_number("volume", t[i + 1]);
      i += 2;
    } else if (token == "arpeggio") {
      // At least one offset must come before "rate". "arpeggio 0 4 7 rate 12" gives offsets {0, 4,
      // 7} and rate 12, with `i` moved past "12". A rate of 0, a negative rate or NaN fails.
      if (i + 1 >= t.size() || t[i + 1] == "rate") fail("arpeggio needs an offset");
      Arpeggio arp;
      size_t j = i + 1;
      while (true) {
        if (j >= t.size()) fail("arpeggio needs 'rate <steps per second>'");
        if (t[j] == "rate") {
          if (j + 1 >= t.size()) fail("arpeggio rate needs a value");
          arp.rate = parse_number("arpeggio rate", t[j + 1]);
          if (!(arp.rate > 0)) fail("arpeggio needs 'rate <steps per second>'");
          i = j + 2;
          break;
        }
        arp.offsets.push_back(parse_number("arpeggio offset", t[j]));
        ++j;
      }
      x.arpeggio = std::move(arp);
    } else {
      // Every token must belong to one of the forms above, so a stray word fails the whole note
      // line.
      fail("unexpected note token " + quoted(token));
    }
  }
  return x;
}

void fill_note_body(NoteBody& note, float start, float pitch, float duration, NoteExtras extras) {
  note.start = start;
  note.pitch = pitch;
  // The final segment starts as a flat segment lasting the whole duration; a glide is applied
  // last, through set_note_curve, so it can reshape that segment.
  note.final_segment = {0.0f, duration, EASE};
  note.volume = extras.volume;
  note.volume_curve = std::move(extras.volume_points);
  note.arpeggio = std::move(extras.arpeggio);
  note.text = std::move(extras.text);
  note.text_apostrophe = extras.text_apostrophe;
  if (!extras.glide.empty()) set_note_curve(note, extras.glide);
}

// An indented "pitch" or "volume" line that reshapes the last note.
void apply_note_curve(NoteBody& note, const Line& line) {
  // The whole text after the first word is read as points. "volume" replaces the volume curve
  // outright, which overrides any vol-ramp; "pitch" goes through set_note_curve and replaces any
  // glide.
  const std::string_view rest = rest_after_first_token(line);
  if (rest.empty()) fail("note curve needs points");
  std::vector<CurvePoint> points = parse_curve_points(rest);
  if (line.tokens[0] == "volume") {
    note.volume_curve = std::move(points);
  } else {
    set_note_curve(note, points);
  }
}

void parse_note_line(ParserState& st, const Line& line) {
  const Tokens t = line.tokens;
  const std::string_view sound = t[0];
  // An audio file name in the sound position is refused with a message naming its sampler
  // replacement.
  if (is_audio_file_name(sound)) {
    fail("audio clips were replaced by sampler sounds: define '<name>: sample \"" + std::string(sound) +
         "\"' under '# Sounds' and place it as a note");
  }
  // The order is sound, start, pitch, duration; anything after the duration is read as note
  // extras.
  if (t.size() < 2) fail("note needs start");
  const float start = parse_number("start", t[1]);
  if (t.size() < 3) fail("note needs pitch");
  const float pitch = parse_number("pitch", t[2]);
  if (t.size() < 4) fail("note needs duration");
  const float duration = parse_number("duration", t[3]);
  Note note;
  note.sound = std::string(sound);
  fill_note_body(note, start, pitch, duration, parse_note_tokens(t.subspan(4)));
  st.layer->notes.push_back(std::move(note));
  // These flags let an indented curve attach only to a note that comes directly before it, and an
  // override only to a motif use that comes directly before it.
  st.after_layer_note = true;
  st.after_motif_use = false;
}

void parse_motif_use(ParserState& st, const Line& line) {
  const Tokens t = line.tokens;
  MotifUse use;
  if (t.size() < 2) fail("motif needs a name");
  use.motif = std::string(t[1]);
  if (t.size() < 3) fail("motif needs start");
  use.start = parse_number("start", t[2]);
  if (t.size() < 4) fail("motif needs a sound");
  use.sound = std::string(t[3]);
  // Options come in word-value pairs, and a repeated word keeps the last value. "transpose" with
  // no value fails before any other check.
  for (size_t i = 4; i < t.size(); i += 2) {
    if (t[i] == "transpose") {
      if (i + 1 >= t.size()) fail("transpose needs a value");
      use.transpose = parse_number("transpose", t[i + 1]);
    } else if (t[i] == "tuning") {
      if (i + 1 >= t.size()) fail("tuning needs a name");
      use.tuning = std::string(t[i + 1]);
    } else {
      fail("unexpected motif token " + quoted(t[i]));
    }
  }
  st.layer->motif_uses.push_back(std::move(use));
  st.after_motif_use = true;
  st.after_layer_note = false;
}

MotifOverride parse_note_override(Tokens t) {
  if (t.size() < 2) fail("note override needs an index");
  MotifOverride ov;
  ov.index = parse_index("note index", t[1]);
  size_t i = 2;
  while (i < t.size()) {
    const std::string_view word = t[i];
    if (word == "skip") {
      ov.skip = true;
      ++i;
    } else if (word == "pitch-curve") {
      std::string joined;
      for (size_t k = i + 1; k < t.size(); ++k) {
        if (!joined.empty()) joined += ' ';
        joined += t[k];
      }
      ov.pitch_curve = parse_curve_points(joined);
      i = t.size();
    } else if (word == "text") {
      if (i + 1 >= t.size()) fail("override 'text' needs a value");
      if (t[i + 1][0] != '"') fail("override text must be quoted");
      size_t j = i + 1;
      std::string text = parse_quoted_text(t, j);
      // Every leading apostrophe is removed and, unlike a note's text, none is recorded; text made
      // only of apostrophes becomes empty.
      text.erase(0, text.find_first_not_of('\''));
      ov.text = std::move(text);
      i = j;
    } else {
      if (i + 1 >= t.size()) fail("override " + quoted(word) + " needs a value");
      // The value is parsed, under the field's name, before the name is checked, so an unknown
      // field with a bad number reports the number.
      const float value = parse_number(word, t[i + 1]);
      if (word == "pitch") {
        ov.pitch = value;
      } else if (word == "start") {
        ov.start = value;
      } else if (word == "glide") {
        ov.glide = value;
      } else if (word == "volume") {
        ov.volume = value;
      } else if (word == "duration") {
        ov.duration = value;
      } else {
        fail("unknown override field " + quoted(word));
      }
      i += 2;
    }
  }
  return ov;
}

void parse_motif_override(ParserState& st, const Line& line) {
  if (!st.after_motif_use) fail("indented override without a preceding motif");
  // The override goes to the most recent motif use of the current layer.
  MotifUse& use = st.layer->motif_uses.back();
  const Tokens t = line.tokens;
  if (t[0] == "trim") {
    // trim needs exactly two indexes; a later trim replaces an earlier one.
    if (t.size() < 3) fail("trim needs <from> <count>");
    if (t.size() > 3) fail("trim takes only <from> <count>");
    MotifTrim trim;
    trim.from = parse_index("trim from", t[1]);
    trim.count = parse_index("trim count", t[2]);
    use.trim = trim;
  } else if (t[0] == "note") {
    use.overrides.push_back(parse_note_override(t));
  } else {
    fail("motif override must be 'note' or 'trim', got " + quoted(t[0]));
  }
}

// ---- directives -------------------------------------------------------------------------------

void parse_jump(Track& track, Tokens a) {
  if (a.empty()) fail("@jump needs a target");
  TrackJump jump;
  jump.target = std::string(a[0]);
  size_t i = 1;
  // The optional number before "if" is the skip. "@jump intro 4 if mood >= 0.5" gives target
  // intro, skip 4, ConditionParam "mood", GreaterEqual and 0.5.
  if (i < a.size() && a[i] != "if") jump.skip = parse_number("jump skip", a[i++]);
  if (i < a.size()) {
    if (a[i] != "if") fail("expected 'if', got " + quoted(a[i]));
    ++i;
    JumpCondition cond;
    if (i >= a.size()) fail("condition needs a source");
    if (a[i] == "plays") {
      cond.source = ConditionPlays{};
    } else if (a[i] == "random") {
      cond.source = ConditionRandom{};
    } else {
      cond.source = ConditionParam{std::string(a[i])};
    }
    if (++i >= a.size()) fail("condition needs a comparison");
    static constexpr std::pair<std::string_view, Comparison> kComparisons[] = {
        {"<", Comparison::Less},          {"<=", Comparison::LessEqual}, {">", Comparison::Greater},
        {">=", Comparison::GreaterEqual}, {"==", Comparison::Equal},     {"!=", Comparison::NotEqual}};
    bool known = false;
    for (const auto& [text, cmp] : kComparisons) {
      // The comparison must match one entry exactly; the comma expression sets both the comparison
      // and the found flag.
      if (a[i] == text) cond.comparison = cmp, known = true;
    }
    if (!known) fail("unknown comparison " + quoted(a[i]));
    if (++i >= a.size()) fail("condition needs a value");
    cond.value = parse_number("condition value", a[i]);
    // Nothing may follow the condition value.
    if (++i < a.size()) fail("extra tokens after condition");
    jump.condition = std::move(cond);
  }
  track.jumps.push_back(std::move(jump));
}

void global_directive(Track& track, std::string_view name, std::string_view args, Tokens a) {
  if (name == "tempo") {
    if (a.empty()) fail("@tempo needs a value");
    const float bpm = parse_number("tempo", a[0]);
    float ratio = 1.0f;
    // The end tempo is stored as a ratio of the start tempo: "@tempo 120 90" gives tempo 120 and
    // ratio 0.75. When bpm is not above 0, the second value is ignored and the ratio stays 1.
    if (bpm > 0 && a.size() > 1) ratio = parse_number("end tempo", a[1]) / bpm;
    track.tempo = bpm;
    track.tempo_ratio = ratio;
  } else if (name == "length") {
    // The whole argument text is read as one number.
    track.length = parse_number("length", args);
  } else if (name == "signature") {
    if (a.empty()) fail("@signature needs <beats_per_bar> [beat_unit]");
    if (a.size() > 2) fail("@signature takes only <beats_per_bar> [beat_unit]");
    Signature sig;
    sig.beats_per_bar = parse_positive_int("beats_per_bar", a[0]);
    // With no beat unit given, it defaults to 4.
    sig.beat_unit = a.size() > 1 ? parse_positive_int("beat_unit", a[1]) : 4;
    track.signature = sig;
  } else if (name == "jump") {
    parse_jump(track, a);
  } else if (name == "import") {
    if (a.empty()) fail("@import needs a path");
    // The only word allowed after the path is "refresh", and nothing may follow it.
    Import imp{std::string(a[0]), false};
    if (a.size() > 1) {
      if (a[1] != "refresh") fail("unexpected import token " + quoted(a[1]));
      if (a.size() > 2) fail("extra tokens after import refresh");
      imp.refresh = true;
    }
    track.imports.push_back(std::move(imp));
  } else if (name == "param") {
    if (a.empty()) fail("@param needs a name");
    if (a.size() > 2) fail("@param takes only <name> [default]");
    const float value = a.size() > 1 ? parse_number("param default", a[1]) : 0.0f;
    // A repeated @param replaces the earlier default; with no default the value is 0.
    track.params.insert_or_assign(std::string(a[0]), value);
  } else {
    fail("unknown global directive " + quoted(name));
  }
}

Effect parse_effect(Tokens a) {
  if (a.empty()) fail("effect needs a type");
  const std::string_view type = a[0];
  // Reads a positional number and names the missing parameter when the line is too short.
  auto param = [&](size_t index, std::string_view pname) {
    if (index >= a.size()) fail("effect " + quoted(type) + " missing " + std::string(pname));
    return parse_number(pname, a[index]);
  };
  Effect e;
  if (type == "lowpass" || type == "highpass") {
    e.kind = type == "lowpass" ? EffectKind::Lowpass : EffectKind::Highpass;
    e.cutoff = param(1, "cutoff");
  } else if (type == "echo") {
    e.kind = EffectKind::Echo;
    e.delay = param(1, "delay");
    e.feedback = param(2, "feedback");
    e.mix = param(3, "mix");
  } else if (type == "tremolo") {
    e.kind = EffectKind::Tremolo;
    e.rate = param(1, "rate");
    e.depth = param(2, "depth");
  } else if (type == "bitcrusher") {
    e.kind = EffectKind::Bitcrusher;
    const float bits = param(1, "bits");
    // Bits are clamped to 1 to 16 before the narrowing cast, and NaN gives 1: 20 gives 16, 0.5
    // gives 1.
    e.bits = std::isnan(bits) ? 1 : saturating_cast<uint8_t>(std::fmin(std::fmax(bits, 1.0f), 16.0f));
  } else {
    fail("unknown effect " + quoted(type));
  }
  return e;
}

void layer_directive(Layer& layer, std::string_view name, std::string_view args, Tokens a) {
  if (name == "volume") {
    if (a.empty()) fail("@volume needs a value or 'param <name>'");
    // The two forms are exclusive: a plain number clears any parameter link, but "param" leaves
    // the plain volume as it was. The scale defaults to 1.
    if (a[0] == "param") {
      if (a.size() < 2) fail("@volume param needs a parameter name");
      VolumeParam vp{std::string(a[1]), 1.0f};
      if (a.size() > 2) vp.scale = parse_number("volume scale", a[2]);
      layer.volume_param = std::move(vp);
    } else {
      layer.volume = parse_number("volume", a[0]);
      layer.volume_param.reset();
    }
  } else if (name == "tuning") {
    // The tuning name is the whole argument text, spaces included.
    layer.tuning = std::string(args);
  } else if (name == "root") {
    layer.root = parse_number("root", args);
  } else if (name == "pan") {
    layer.pan = parse_number("pan", args);
  } else if (name == "loop") {
    if (a.empty()) fail("loop needs a length");
    const float length = parse_number("loop", a[0]);
    // The form is "loop L [skip S]"; the skip is 0 when it is not given.
    float skip = 0.0f;
    if (a.size() > 1) {
      if (a[1] != "skip") fail("unexpected loop token " + quoted(a[1]));
      if (a.size() < 3) fail("loop skip needs a value");
      skip = parse_number("skip", a[2]);
      if (a.size() > 3) fail("extra tokens after loop skip");
    }
    layer.loop_length = length;
    layer.loop_skip = skip;
  } else if (name == "mute") {
    layer.mute = parse_bool("mute", args);
  } else if (name == "solo") {
    layer.solo = parse_bool("solo", args);
  } else if (name == "effect") {
    // Effects are kept in the order they are written.
    layer.effects.push_back(parse_effect(a));
  } else {
    fail("unknown layer directive " + quoted(name));
  }
}

}  // namespace

void parse_layer_line(ParserState& st, const Line& line) {
  const std::string_view first = line.tokens[0];
  // Indented lines are either pitch or volume curves for the last note, or motif overrides. An
  // unindented "motif" line is a motif use, and any other unindented line is a note.
  if (line.indented) {
    if (first == "pitch" || first == "volume") {
      if (!st.after_layer_note || st.layer->notes.empty()) fail("indented pitch/volume curve without a note");
      apply_note_curve(st.layer->notes.back(), line);
    } else {
      parse_motif_override(st, line);
    }
  } else if (first == "motif") {
    parse_motif_use(st, line);
  } else {
    parse_note_line(st, line);
  }
}

void parse_motif_line(ParserState& st, const Line& line) {
  Motif& motif = st.track.motifs[st.motif];
  const Tokens t = line.tokens;
  // Motif notes have no sound token: start, pitch and duration come first, then the extras from
  // token 3.
  if (!line.indented) {
    const float start = parse_number("start", t[0]);
    if (t.size() < 2) fail("motif note needs pitch");
    const float pitch = parse_number("pitch", t[1]);
    if (t.size() < 3) fail("motif note needs duration");
    const float duration = parse_number("duration", t[2]);
    MotifNote note;
    fill_note_body(note, start, pitch, duration, parse_note_tokens(t.subspan(3)));
    motif.notes.push_back(std::move(note));
    st.after_motif_note = true;
    return;
  }
  if (t[0] != "pitch" && t[0] != "volume") fail("indented motif line must be a 'pitch'/'volume' curve");
  // after_motif_note is never cleared in this function, so a curve may follow any earlier note of
  // the motif that the shown lines reach.
  if (!st.after_motif_note || motif.notes.empty()) fail("indented pitch/volume curve without a note");
  apply_note_curve(motif.notes.back(), line);
}

void parse_directive(ParserState& st, std::string_view line) {
  size_t begin = 0;
  // One line may hold several directives, split at each "@": "@tempo 120 @length 32" runs tempo
  // with "120", then length with "32". Empty pieces, such as the one before a leading "@", are
  // skipped.
  while (begin <= line.size()) {
    const size_t at = line.find('@', begin);
    const std::string_view piece =
        trim_white_space(line.substr(begin, at == std::string_view::npos ? line.npos : at - begin));
    if (!piece.empty()) {
      const std::vector<std::string_view> tokens = split_tokens(piece);
      const std::string_view name = tokens[0];
      const std::string_view args = trim_white_space(piece.substr(name.size()));
      const Tokens a = Tokens(tokens).subspan(1);
      // Inside a layer section every directive is a layer directive; anywhere else it is a global
      // directive.
      if (st.state == SectionState::InLayer) {
        layer_directive(*st.layer, name, args, a);
      } else {
        global_directive(st.track, name, args, a);
      }
    }
    if (at == std::string_view::npos) break;
    begin = at + 1;
  }
}

}  // namespace corvale::parser_detail
