/*
 * Finds the language key under which a pack translates an engine code, and the wizard's own
 * default text for a few codes. EngineMessageKeySuffix looks the code up in one of two tables,
 * EngineMessageKey puts the common prefix before the result, and WizardMessageDefault searches a
 * third table by itself. FormatEngineMessage in the event sink asks for the key first and for the
 * default only when there is one. The tables are constants and nothing is kept between calls, so
 * callers need no lock and no order.
 */
#include "wizard/core/engine_message_keys.h"

#include <array>

namespace tesmond {
namespace {

// The language key of each engine code from -56 to 67 is "ZELK.ids_" and
// this suffix; packs in use carry these names, misspellings included.
constexpr std::array<const char*, kLastTranslatedCode - kFirstTranslatedCode + 1> kKeySuffixes = {
    "user_abort",                                                         // -56
    "write_cd_bufferunderun",                                             // -55
    "buffer_asyncfillbuffer_running",                                     // -54
    "set_speed_failed",                                                   // -53
    "set_config_failed",                                                  // -52
    "mode_sense_failed",                                                  // -51
    "mode_select_failed",                                                 // -50
    "set_write_params_verify_failed",                                     // -49
    "write_cd_cd_lost",                                                   // -48
    "write_cd_cd_can_be_written_failed",                                  // -47
    "write_cd_process_general_options_failed",                            // -46
    "can_cd_be_written_get_caps_failed",                                  // -45
    "can_cd_be_written_no_new_session",                                   // -44
    "write_cd_failed",                                                    // -43
    "attaching_to_mismatched_cd",                                         // -42
    "cd_not_pseudoattached",                                              // -41
    "cd_not_attached",                                                    // -40
    "can_cd_be_written_datastream_skip_failed",                           // -39
    "can_cd_be_written_datastream_read_failed",                           // -38
    "can_cd_be_written_datastream_reset_failed",                          // -37
    "can_cd_be_written_datastream_length_failed",                         // -36
    "can_cd_be_written_nodatastream",                                     // -35
    "can_cd_be_written_capacity_exceeded",                                // -34
    "can_cd_be_written_dao_not_supported",                                // -33
    "can_cd_be_written_dao_cant_append",                                  // -32
    "can_cd_be_written_dao_cd_has_to_be_finalized_and_not_multisession",  // -31
    "can_cd_be_written_cd_has_be_multisession_to_more_than_one_session",  // -30
    "can_cd_be_written_session_cant_be_empty",                            // -29
    "create_track_too_many_tracks",                                       // -28
    "filestream_not_enough_data_read",                                    // -27
    "filestream_getfullpathname_failed",                                  // -26
    "write_cd_write_failed",                                              // -25
    "buffer_has_to_hold_at_least_n_blocks",                               // -24
    "stream_test_failed",                                                 // -23
    "cd_is_read_only",                                                    // -22
    "stream_length_exceeded",                                             // -21
    "filestream_lost",                                                    // -20
    "file_io_error",                                                      // -19
    "write_cd_track_length_not_equal_read_stream",                        // -18
    "buffer_fill_readstream_greater_than_reported",                       // -17
    "buffer_fill_readstream_read_failed",                                 // -16
    "remove_track_track_not_found",                                       // -15
    "remove_track_readonly",                                              // -14
    "move_track_before_track_tracks_not_found",                           // -13
    "move_track_before_track_readonly",                                   // -12
    "create_track_readonly",                                              // -11
    "unkown_track_type",                                                  // -10
    "create_track_queryinterface_failed",                                 // -9
    "remove_session_failed",                                              // -8
    "set_multisession_too_many_sessions",                                 // -7
    "track_with_illegal_session_number_found",                            // -6
    "tray_not_unlocked",                                                  // -5
    "tray_not_locked",                                                    // -4
    "tray_not_closed",                                                    // -3
    "tray_not_opened",                                                    // -2
    "unkown",                                                             // -1
    "no_error",                                                           // 0
    "empty_disc_mounted",                                                 // 1
    "appendable_disc_mounted",                                            // 2
    "complete_disc_mounted",                                              // 3
    "other_disc_mounted",                                                 // 4
    "n_sessions_found",                                                   // 5
    "detecting_cd",                                                       // 6
    "cd_detected",                                                        // 7
    "cd_not_detected",                                                    // 8
    "opening_tray",                                                       // 9
    "tray_opened",                                                        // 10
    "closing_tray",                                                       // 11
    "tray_closed",                                                        // 12
    "locking_tray",                                                       // 13
    "unlocking_tray",                                                     // 14
    "tray_locked",                                                        // 15
    "tray_unlocked",                                                      // 16
    "track_found",                                                        // 17
    "track_info_not_found",                                               // 18
    "track_has_no_pma",                                                   // 19
    "set_multisession_start",                                             // 20
    "set_multisession_force_finalize",                                    // 21
    "set_finalized_start",                                                // 22
    "set_finalized_force_multisession",                                   // 23
    "create_session_start",                                               // 24
    "remove_session_start",                                               // 25
    "create_track_start",                                                 // 26
    "create_track_audio",                                                 // 27
    "create_track_data_mode_1",                                           // 28
    "create_track_data_mode_2",                                           // 29
    "create_track_index",                                                 // 30
    "move_track_before_track_start",                                      // 31
    "remove_track_start",                                                 // 32
    "buffer_read_start",                                                  // 33
    "buffer_read_cursor_info",                                            // 34
    "buffer_returned_zero_blocks",                                        // 35
    "write_part_done",                                                    // 36
    "write_cd_start",                                                     // 37
    "write_cd_done",                                                      // 38
    "write_cd_prebuffering",                                              // 39
    "write_cd_writing_track",                                             // 40
    "write_cd_closing_session",                                           // 41
    "backup_on_error_stream_kicked_in",                                   // 42
    "buffer_read_cursor_not_aligned",                                     // 43
    "file_read_took_n_seconds",                                           // 44
    "write_cd_write_took_n_seconds",                                      // 45
    "filestream_from_network",                                            // 46
    "filestream_from_cdrom",                                              // 47
    "filestream_from_removable",                                          // 48
    "filestream_from_unknown",                                            // 49
    "write_cd_write_executed_twice",                                      // 50
    "write_cd_write_info",                                                // 51
    "filestream_no_lowlevel_read",                                        // 52
    "can_cd_be_written_track_padded",                                     // 53
    "backup_on_error_stream_chopped",                                     // 54
    "write_cd_detaching_cd",                                              // 55
    "write_cd_checks_ok",                                                 // 56
    "flushcache",                                                         // 57
    "flushcache_done",                                                    // 58
    "plain_message",                                                      // 59
    "write_cd_resetting_device",                                          // 60
    "buffer_filling_thread_stopped",                                      // 61
    "buffer_filling_no_more_data",                                        // 62
    "buffer_filling_canceled",                                            // 63
    "track_set_datastream",                                               // 64
    "write_cd_opening_session",                                           // 65
    "write_cd_writing_data",                                              // 66
    "hifreq_plain_message",                                               // 67
};

// Names its code in the row, unlike kKeySuffixes, where the position alone tells the code. Rows of
// this kind can therefore stand in any order and leave gaps between codes, at the price of a
// search.
struct LaterKey {
  // Must be below kFirstTranslatedCode or above kLastTranslatedCode: EngineMessageKeySuffix comes
  // to this table only for codes outside that range, so a row for 40, say, would never be found
  // and "write_cd_writing_track" would be returned.
  int32_t code;
  // Written without "ZELK.ids_", which EngineMessageKey adds; with it the key would begin
  // "ZELK.ids_ZELK.ids_".
  const char* suffix;
};

// Codes the engine added later, outside the first range; their default is
// the engine's template.
constexpr LaterKey kLaterKeySuffixes[] = {
    // The read-back after a write.
    {zelk::kMsgReadBackSessionOpen, "write_cd_readback_session_open"},
    {zelk::kMsgReadBackNotFinalized, "write_cd_readback_not_finalized"},
    {zelk::kMsgReadBackFinalized, "write_cd_readback_finalized"},
    {zelk::kMsgReadBackTrackCount, "write_cd_readback_track_count"},
    {zelk::kMsgReadBackTrackMoved, "write_cd_readback_track_moved"},
    {zelk::kMsgReadBackNotBlank, "write_cd_readback_not_blank"},
    {zelk::kMsgReadBackChanged, "write_cd_readback_changed"},
    {zelk::kMsgCheckingDisc, "write_cd_checking_disc"},
    {zelk::kMsgDiscNotChecked, "write_cd_disc_not_checked"},
};

// Pairs a code with a text that takes the place of the engine's template as the fallback passed to
// LangText. It does not make a code translatable: FormatEngineMessage asks for it only after
// EngineMessageKey has returned a key, so a row for a code in neither suffix table has no effect
// there.
struct WizardDefault {
  int32_t code;
  // Goes through FormatParamText after the lookup, just as the engine's template does, so the
  // message's parameters are applied to it too.
  const char* text;
};

// Where the wizard says more (or less) than the engine's own template.
constexpr WizardDefault kWizardDefaults[] = {
    {zelk::kMsgBufferUnderrun,
     "WriteCD: Buffer underrun. To prevent buffer underruns: Close applications and leave your "
     "computer alone."},
    {zelk::kMsgPlainMessage, "PlainMessage"},
    {zelk::kMsgHighFrequencyPlainMessage, "High Frequency Plain Message"},
};

}  // namespace

// Returns a pointer to a string literal, which stays valid for the whole process and is not to be
// freed, or null for a code in neither table. Zero is an ordinary code here and gives "no_error";
// null is the only sign of a miss.
const char* EngineMessageKeySuffix(int32_t code) {
  // Guards the array index below. Without it -57 would become -1 and wrap to a huge size_t, and 68
  // would give 124, one past the last element. Both ends belong to the range, so -56 and 67 do not
  // enter the search.
  if (code < kFirstTranslatedCode || code > kLastTranslatedCode) {
    // Searched from the top, so if a code were listed twice, the first row would win.
    for (const LaterKey& k : kLaterKeySuffixes) {
      if (k.code == code)
        return k.suffix;
    }
    // EngineMessageKey turns this null into an empty key, on which FormatEngineMessage leaves the
    // whole text to the engine's FormatMessageText and does not call LangText.
    return nullptr;
  }
  // Shifts the code so that the first one lands on 0: -56 gives 0, -25 gives 31
  // ("write_cd_write_failed"), 0 gives 56 and 67 gives 123. The row's place is what counts, not
  // the number in its comment. Were the row for -55 taken out, -55 would yield
  // "buffer_asyncfillbuffer_running" and the later codes would be off by one too, while the array
  // would still compile, with a null in its last element.
  return kKeySuffixes[static_cast<size_t>(code - kFirstTranslatedCode)];
}

// For -25 the result is "ZELK.ids_write_cd_write_failed". An empty string means that the code has
// no key, and a caller has to test for it before a lookup.
std::string EngineMessageKey(int32_t code) {
  const char* suffix = EngineMessageKeySuffix(code);
  // The null test has to come first, as appending a null pointer to a std::string is undefined.
  return suffix ? std::string("ZELK.ids_") + suffix : std::string();
}

// Null means that the wizard has no text of its own. FormatEngineMessage tests the pointer and not
// the length, so an empty string in the table would count as a text and keep the engine's template
// from being used.
const char* WizardMessageDefault(int32_t code) {
  // No range test is needed, because the code is only compared and never used as an index.
  for (const WizardDefault& d : kWizardDefaults) {
    if (d.code == code)
      return d.text;
  }
  // On this null FormatEngineMessage fetches the engine's template with GetMessageText and uses
  // that as the fallback.
  return nullptr;
}

}  // namespace tesmond
