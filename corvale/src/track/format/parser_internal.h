// Shared state and value readers of the track parser (used only by parser.cpp and layer_lines.cpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale::parser_detail {

// Thrown inside the parser only; parse_track turns it into a ParseError with the line number.
struct ParseFailure {
  std::string message;
};

[[noreturn]] void fail(std::string message);
std::string quoted(std::string_view text);  // 'text'

using Tokens = std::span<const std::string_view>;

float parse_number(std::string_view label, std::string_view token);
uint64_t parse_index(std::string_view label, std::string_view token);
Easing parse_easing(std::string_view token);
float parse_ratio(std::string_view token);
// Reads the quoted text that starts at tokens[i] and leaves i at the first token after it.
std::string parse_quoted_text(Tokens tokens, size_t& i);
std::vector<CurvePoint> parse_curve_points(std::string_view text);
bool parse_bool(std::string_view label, std::string_view text);
uint32_t parse_positive_int(std::string_view label, std::string_view token);

enum class SectionState {
  None,
  Sounds,
  InLayer,
  MotifSubsection,
  TuningSubsection,
  WaveSubsection,
  Subtitles,
  Meta,
  Tags,
  TextSection,
  GroupHeader,
};

enum class Group { None, Layers, Motifs, Tunings, Waves };

struct ParserState {
  Track track;
  SectionState state = SectionState::None;
  Group group = Group::None;
  std::optional<Layer> layer;
  std::string motif;
  std::string tuning;
  std::string wave;
  size_t text_section = 0;
  bool after_layer_note = false;
  bool after_motif_use = false;
  bool after_motif_note = false;
};

struct Line {
  std::string_view text;  // trimmed
  bool indented = false;
  std::vector<std::string_view> tokens;
};

// The text after the first token of a trimmed line, trimmed.
std::string_view rest_after_first_token(const Line& line);

// Part of the parser that lives in layer_lines.cpp.
void parse_layer_line(ParserState& st, const Line& line);
void parse_motif_line(ParserState& st, const Line& line);
void parse_directive(ParserState& st, std::string_view line);

}  // namespace corvale::parser_detail
