// Built-in identification lists. Order matters: every search runs to the end
// and the last matching row decides. Rows stand exactly as the units report
// themselves, duplicates, literal '*' and compare lengths included.

#include "engine/devlib/drive_table.h"

#include <array>

namespace devlib {
namespace {

// The usual row: the whole text is compared, so it matches every unit whose inquiry text begins
// with it. "SONY    CD-R   CDU920E" meets the row "SONY" first, which sets 5, and later its own
// row, which sets 15, so 15 stands. A new row must therefore come after every broader row that
// also fits its units, and a broad row added at the end would take units away from the specific
// rows above it. The vendor's padding blanks are part of the text and count in the comparison.
constexpr InquiryRow Unit(std::string_view text, int driver) {
  // The casts are needed because a braced initializer refuses to narrow size_t and int implicitly.
  // The row holds only a view of its text, which works here because the table passes string
  // literals and these last as long as the program.
  return {InquiryField::kVendorProduct, text, static_cast<std::uint8_t>(text.size()),
          static_cast<std::int16_t>(driver)};
}

// For a compare length that differs from the text's own. Shorter widens the match: "SAMSUNG
// CD-R/RW SW-206" with 12 compares only "SAMSUNG CD-R", so it takes every Samsung unit that begins
// so, until a later row overrides it. Longer demands the end: "CREATIVECD-RW RW8435E" has 21
// characters and compares 22, so the field must end there too, and one more letter in the unit's
// text makes it fail. With "DELTA   ODE-6121*" and 16, the star is the seventeenth character and
// is not compared.
constexpr InquiryRow Unit(std::string_view text, int driver, int compareLength) {
  // The length is stored in eight bits, so a value above 255 would wrap to a small one and make
  // the row match far too much. A length of 0 would match every unit.
  return {InquiryField::kVendorProduct, text, static_cast<std::uint8_t>(compareLength),
          static_cast<std::int16_t>(driver)};
}

// Matches from the ninth character on, whatever the vendor: "CDD2600" gives driver 14 for any
// maker that sells the unit under that product name. Such a row still takes its turn in the one
// list, so a vendor row further down that fits the same unit overrides it. The text must not
// include the vendor or its padding, because the comparison starts at the product.
constexpr InquiryRow Product(std::string_view text, int driver) {
  // Here too the compare length is the text's own, so "CDD3610" also covers a product name that
  // carries on after these characters.
  return {InquiryField::kProduct, text, static_cast<std::uint8_t>(text.size()),
          static_cast<std::int16_t>(driver)};
}

// Driver 10 has no name; driver 9 has two.
constexpr std::array<DriverName, 73> kDriverNames{{
    {"YAMAHACDR100", 1},
    {"IMS521", 2},
    {"PLASMON", 3},
    {"KODAK225", 4},
    {"SONYCDU920", 5},
    {"PIONEER504", 6},
    {"MITSUMI", 7},
    {"RICOH", 8},
    {"IMS2000", 9},
    {"HP4020", 9},
    {"JVC2010", 11},
    {"TEAC", 12},
    {"PANASONIC", 13},
    {"HP6020", 14},
    {"SONYCDU926", 15},
    {"YAMAHACDR400", 16},
    {"JVC2020", 17},
    {"RICOH_MP6200", 18},
    {"YAMAHACDR200", 19},
    {"ATAPIROM", 20},
    {"ATAPIRECORDER", 21},
    {"IMS522", 22},
    {"DELTA", 23},
    {"RICOH_RO1420", 24},
    {"MMP3_VER8_RW", 25},
    {"YAMAHACDR401", 26},
    {"YAMAHACRW4001", 27},
    {"RICOH_MP6200A", 28},
    {"YAMAHACRW4260", 29},
    {"TEAC55S", 30},
    {"SONYCDU928", 31},
    {"SONYCDU948S", 32},
    {"PANASONIC_7502", 33},
    {"JVC_2042", 34},
    {"MMP3_VER8_DAO_RW", 35},
    {"HP8100", 36},
    {"PHILIPS3600", 37},
    {"PLEXTOR412", 38},
    {"TEAC56S", 39},
    {"YAMAHA4416", 40},
    {"MITSUMICR4801TE", 41},
    {"SONYCRX100", 42},
    {"SANYOR800", 43},
    {"JVC2082", 44},
    {"PANASONIC_7582", 45},
    {"RICOH_MP7040A", 46},
    {"PHILIPS_PCA460RW", 47},
    {"HP9200", 48},
    {"SONYCRX140E", 49},
    {"PLEXTOR8220", 50},
    {"MITSUMI4804USB", 51},
    {"LG8042B", 52},
    {"PHILIPS_PCRW404", 53},
    {"IDECDRW4X4X32", 54},
    {"MITSUMICR4802TE", 55},
    {"TEAC_CD_512EB", 56},
    {"PLEXTOR_PX_W1210S", 57},
    {"YAMAHACRW2100E", 58},
    {"PANASONIC_7585", 59},
    {"TOSHIBA_SDR1002", 60},
    {"WAITEC_WT3284", 61},
    {"WAITEC_SHUTTLE", 62},
    {"SONYCRX160E", 63},
    {"GENERIC_CRD_BP1400P", 64},
    {"LITEON_LTR_12101B", 65},
    {"SAMSUNG_SW408B", 66},
    {"CYBER_CW018", 67},
    {"TDK_CDRW161040X", 68},
    {"SONYCRX145E", 69},
    {"LG8120B", 70},
    {"GENERIC_CRD_BP4", 71},
    {"NEC_NR7500A", 72},
    {"PHILIPS_PCRW1208", 73},
}};

// The trailing comment is the row's position in the list.
constexpr std::array<InquiryRow, 750> kInquiryRows{{
    Unit("YAMAHA  CDR400", 16),              // 1
    Unit("YAMAHA  CDR200", 19),              // 2
    Unit("YAMAHA  CRW4001", 27),             // 3
    Unit("YAMAHA  CDR401", 26),              // 4
    Unit("YAMAHA  CRW4260", 29),             // 5
    Unit("YAMAHA  CRW2260", 29),             // 6
    Unit("YAMAHA  CRW4416S", 40),            // 7
    Unit("IMS", 2),                          // 8
    Product("CDD522", 22),                   // 9
    Unit("PLASMON", 3),                      // 10
    Unit("KODAK", 4),                        // 11
    Unit("RICOH   RO-1420", 24),             // 12
    Unit("RICOH   MP620", 18),               // 13
    Unit("MITSBISH", 18),                    // 14
    Unit("NOMAI", 18),                       // 15
    Unit("RICOH   MP6200A", 28),             // 16
    Unit("PHILIPS OMNIWRITER26", 18),        // 17
    Unit("PHILIPS OMNIWRITER26A", 28),       // 18
    Unit("LITE-ON LTR-511", 28),             // 19
    Unit("RICOH   CD-R/RW MP7040A", 46),     // 20
    Unit("RICOH   CD-R/RW RW7040A", 46),     // 21
    Unit("PINNACLERCD 4X12", 30),            // 22
    Unit("PINNACLERCD 4X4", 12),             // 23
    Unit("SONY", 5),                         // 24
    Unit("SONY    CD-R   CDU926S", 15),      // 25
    Unit("SONY    CD-R   CDU928", 31),       // 26
    Unit("SAF     CD-R2004", 5),             // 27
    Unit("SAF     CD-R2006", 15),            // 28
    Unit("SONY    CD-R   CDU948S", 32),      // 29
    Unit("SONY    CD-RW  CRX100E", 42),      // 30
    Unit("MITSUMI CR-2", 21),                // 31
    Unit("MITSUMI CR-4801TE", 41),           // 32
    Unit("GRUNDIG", 9),                      // 33
    Product("CDD2000", 9),                   // 34
    Unit("HP", 9),                           // 35
    Unit("HP      CD-Writer 4020", 9),       // 36
    Unit("HP      CD-Writer 6020", 14),      // 37
    Unit("HP      CD-Writer+ 7100", 25),     // 38
    Unit("HP      CD-Writer+ 8100", 36),     // 39
    Unit("HP      VersaWriter 3100", 25),    // 40
    Unit("Traxdata CDRW2260+", 25),          // 41
    Unit("HP      CD-Writer+ 7200", 35),     // 42
    Unit("CyberDrvCDRW602", 35),             // 43
    Unit("T.YUDEN CD-WO EW-50", 2),          // 44
    Product("3610", 35),                     // 45
    Product("CDD3610", 35),                  // 46
    Product("CDD3600", 37),                  // 47
    Product("CDD2600", 14),                  // 48
    Product("CDD2600", 14),                  // 49
    Unit("OTI-975 SOCRATES", 35),            // 50
    Unit("BTC     BCE 62IE", 35),            // 51
    Unit("JVC     XR-W201", 11),             // 52
    Unit("JVC     XR-W2042", 34),            // 53
    Unit("JVC     XR-W2082", 44),            // 54
    Unit("JVC     R2626", 17),               // 55
    Unit("TEAC    CD-R50S", 12),             // 56
    Unit("TEAC    CD-R55S", 30),             // 57
    Unit("TEAC    CD-R56S", 39),             // 58
    Unit("TraxdataCDR4120", 30),             // 59
    Unit("SCSI-CD ReWritable-2x2x6", 35),    // 60
    Unit("IDE     ReWritable-2x2x6", 35),    // 61
    Unit("IDE-CD  ReWritable-2x2x6", 35),    // 62
    Unit("MATSHITACD-R CW-7501", 13),        // 63
    Unit("MATSHITACD-R   CW-7501", 13),      // 64
    Unit("MATSHITACD-R   CW-7502", 33),      // 65
    Unit("MATSHITACD-R   CW-7582", 45),      // 66
    Unit("DELTA", 23),                       // 67
    Unit("PLEXTOR CD-R   PX-R412C", 38),     // 68
    Unit("GENERIC CD-R CRD-R800S", 43),      // 69
    Unit("Memorex CDRW-2216", 29),           // 70
    Unit("Memorex CDRW-4416", 40),           // 71
    Unit("Memorex CRW-1622", 25),            // 72
    Unit("Dysan   CR-622      E1", 37),      // 73
    Unit("SAF     CD-R2006PLUS", 15),        // 74
    Unit("SAF     CD-R4012", 30),            // 75
    Unit("ATAPI   CD-R/RW CRW6206A", 28),    // 76
    Unit("DELTA   CDE6121", 25),             // 77
    Unit("BACKPACKCD-REWRITER-4A", 25),      // 78
    Unit("JVC     XR-W2040", 34),            // 79
    Unit("JVC     XR-W2080", 44),            // 80
    Unit("SONY    CD-R   CDU920S", 15),      // 81
    Unit("SONY    CD-R   CDU920E", 15),      // 82
    Unit("YAMAHA  CRW4001", 29),             // 83
    Unit("YAMAHA  CRW4001c", 29),            // 84
    Unit("YAMAHA  CRW4001t", 29),            // 85
    Unit("YAMAHA  CRW4416E", 27),            // 86
    Unit("YAMAHA  CRW2216E", 27),            // 87
    Unit("YAMAHA  CRW2216S", 40),            // 88
    Unit("        CRW622", 28),              // 89
    Unit("MITSBISHCDRW226", 28),             // 90
    Unit("        4X IDE CD-RW", 46, 19),    // 91
    Unit("        ARW4420", 46),             // 92
    Unit("DYSAN   CDRW-4416", 46),           // 93
    Unit("   LG   CD-RW CED-8042B", 52),     // 94
    Unit("   LG   CD-RW CED-8060B", 46),     // 95
    Unit("   LG   CD-RW CED-8080B", 46),     // 96
    Unit("MATSHITACDRRW01", 46),             // 97
    Unit("MATSHITAKME CD-R/RW01", 46),       // 98
    Unit("MEMOREX CDRW-4416", 46),           // 99
    Unit("MEMOREX CDRW-4416S", 46),          // 100
    Unit("Memorex CDRW-4420", 46),           // 101
    Unit("MITSBISHCDRW4420a", 46),           // 102
    Unit("       OME-W141", 46, 16),         // 103
    Unit("RICOH   CD-R/RW MP7040S", 46),     // 104
    Unit("RICOH   CD-R/RW MP7420A", 46),     // 105
    Unit("RICOH   CD-R/RW MP8040A", 46),     // 106
    Unit("RICOH   CD-R/RW RW8040A", 46),     // 107
    Unit("RICOH   CD-R/RW MP8040S", 46),     // 108
    Unit("RICOH   CD-R/RW RW8040S", 46),     // 109
    Unit("RICOH   MP8040S", 46),             // 110
    Unit("RICOH   RW8040S", 46),             // 111
    Unit("RICOH   MP8040A", 46),             // 112
    Unit("RICOH   RW8040A", 46),             // 113
    Unit("SANYO   CRD-RW2", 46),             // 114
    Unit("SAF     CD-RW4416", 46),           // 115
    Unit("WPI     CDRW-1688", 46),           // 116
    Unit("YAMAHA  CRW4216E", 46),            // 117
    Unit("YAMAHA  CRW4216S", 46),            // 118
    Unit("YAMAHA  CRW6416S", 46),            // 119
    Unit("ACER    CR-1420C", 24),            // 120
    Unit("PLEXTOR CD-R   PX-R24CS", 24),     // 121
    Unit("ACER    CRW620", 28),              // 122
    Unit("        CRW620", 28),              // 123
    Unit("ACER    CRW622", 28),              // 124
    Unit("LITE-ON LTR-512", 28),             // 125
    Unit("NOMAI   680RW", 28),               // 126
    Unit("PINNACLEMP6200S", 28),             // 127
    Unit("PINNACLERCDW226", 28),             // 128
    Unit("RICOH   CRW620", 28),              // 129
    Unit("RICOH   MP6211S", 28),             // 130
    Unit("ATAPI   CD-R/RW 2X2X6", 25),       // 131
    Unit("ATAPI   CD-R/RW 2X2X30", 25),      // 132
    Unit("ATAPI   CD-R/RW 2X2X32", 25),      // 133
    Unit("ATAPI   CD-R/RW CRW6224A", 25),    // 134
    Unit("ATAPI   CD-R/RW CRW 6230A", 25),   // 135
    Unit("ATAPI   CD-R/RW CRW 6232A", 25),   // 136
    Unit("ATAPI   2W24R", 25),               // 137
    Unit("ARTEC   ACW-260", 25),             // 138
    Unit("BTC     BCE242IE", 25),            // 139
    Unit("CDWriter2W24R", 25),               // 140
    Unit("DELTA   ODE-6121*", 25, 16),       // 141
    Unit("DELTA   ODE-8141*", 25, 16),       // 142
    Unit("DELTA   ODR-6121*", 25, 16),       // 143
    Unit("DYSAN   CR-622", 25),              // 144
    Unit("DYSAN   CDRW-2224", 25),           // 145
    Unit("GENERIC CD-R/RW 2X2X6", 25),       // 146
    Unit("HP      CD-Writer 6020RW", 25),    // 147
    Unit("HP      DEVELOPMENT - 97", 25),    // 148
    Unit("IDE-CD  ReWritable-2x2x24", 25),   // 149
    Unit("JCI     JCD-62RW", 25),            // 150
    Unit("JCI     CDRW-622", 25),            // 151
    Unit("JCCOM   JCD-62RW", 25),            // 152
    Unit("JVC     XR-R2060", 25),            // 153
    Unit("LEOPTICSCDD-3620", 25),            // 154
    Unit("LICUS   MSJ-6122", 25),            // 155
    Unit("MEMOREX CR-622*", 25),             // 156
    Unit("MEMOREX CRW-1622*", 25),           // 157
    Unit("MEMOREX CDRW-2224", 25),           // 158
    Unit("MMAGIC  MCR-265", 25),             // 159
    Unit("OCTEK   RW260*", 25),              // 160
    Unit("PHILIPS CDD3610*", 25),            // 161
    Unit("PHILIPS CDD3801*", 25),            // 162
    Unit("PHILIPS PCA267CR*", 25),           // 163
    Unit("PHILIPS PCA382RW", 25),            // 164
    Unit("SAMSUNG CD-R/RW SW-204B", 25),     // 165
    Unit("SAMSUNG CD-R/RW SW-204F", 25),     // 166
    Unit("SAMSUNG CD-R/RW SCW-230", 25),     // 167
    Unit("SAMSUNG CD-R/RW SCW-430", 25),     // 168
    Unit("USDrivesCDRW602*", 25),            // 169
    Unit("USDrivesCDRW62D", 25),             // 170
    Unit("VORTEC  CDR-R/W VCW-620", 25),     // 171
    Unit("WAITEC  WT2036EI", 25),            // 172
    Unit("WAITEC  WT2422EI", 25),            // 173
    Unit("WPI     CDR-622*", 25),            // 174
    Unit("WPI     CDRW-2422", 25),           // 175
    Unit("PHILIPS PCA460RW", 47),            // 176
    Unit("ARTMEDIARW6220BI", 37),            // 177
    Unit("BTC     RW6220BI", 37),            // 178
    Unit("BTC     RW6220BT", 37),            // 179
    Unit("PHILIPS CDD3600*", 37),            // 180
    Unit("WAITEC  WT2036", 37),              // 181
    Unit("CAL     CDR4X12", 30),             // 182
    Unit("MITSBISHCDR4X12", 30),             // 183
    Unit("PINNACLERCD4X12", 30),             // 184
    Unit("WAITEC  WT412", 30),               // 185
    Unit("CARAVELLCD-R CDR-N820S", 43),      // 186
    Unit("QPS     QPS-R8220S", 43),          // 187
    Unit("SANYO   CD-R CRD-R800S", 43),      // 188
    Unit("SAF     CD-R8020", 43),            // 189
    Unit("CARAVELLCRW-8220S", 44),           // 190
    Unit("CREATIVECD-RW RW2024E", 44),       // 191
    Unit("CREATIVECD-RW RW4224E", 44),       // 192
    Unit("DYSAN   CDRW-2216", 44),           // 193
    Unit("GENERIC CRD-RW1", 44),             // 194
    Unit("GENERIC CRD-RW1N", 44),            // 195
    Unit("HI-VAL  H2242", 44),               // 196
    Unit("HI-VAL  H4242", 44),               // 197
    Unit("HI-VAL  H4242S", 44),              // 198
    Unit("JCCOM   JCD-1622RW", 44),          // 199
    Unit("JVC     XR-W2080S", 44),           // 200
    Unit("JVC     XR-W2082S", 44),           // 201
    Unit("JVC     XR-W2083S", 44),           // 202
    Unit("JVC     XR-W4080", 44),            // 203
    Unit("JVC     XR-W4080S", 44),           // 204
    Unit("JVC     XR-W4082", 44),            // 205
    Unit("JVC     XR-W4082S", 44),           // 206
    Unit("JVC     XR-W4083S", 44),           // 207
    Unit("LACIE   CDRW-BOOSTER", 44),        // 208
    Unit("   LG   CD-RW CED-8041B", 52),     // 209
    Unit("Memorex CD-RW2224", 44),           // 210
    Unit("Memorex CD-RW4224", 44, 16),       // 211
    Unit("PHILIPS 228 CDRW", 44),            // 212
    Unit("PHILIPS 428 CDRW", 44),            // 213
    Unit("PLEXTOR CD-R   PX-W4220T", 44),    // 214
    Unit("RWD     RW2224", 44),              // 215
    Unit("RWD     RW2224S", 44),             // 216
    Unit("RWD     RW4224", 44),              // 217
    Unit("RWD     RW4224S", 44),             // 218
    Unit("SANYO   CRD-RW1", 44),             // 219
    Unit("SANYO   CRD-RW1A", 44),            // 220
    Unit("SANYO   CRD-RW1B", 44),            // 221
    Unit("SANYO   CRD-RW1I", 44),            // 222
    Unit("SANYO   CRD-RW1N", 44),            // 223
    Unit("SANYO   CRD-RW1U", 44),            // 224
    Unit("SANYO   CRX-R1394", 44),           // 225
    Unit("SAF     CD-RW2224", 44),           // 226
    Unit("SAF     CD-RW8220", 44),           // 227
    Unit("WPI     CDRW-1622", 44),           // 228
    Unit("WPI     CDRW-1622e", 44),          // 229
    Unit("CREATIVECDR4210", 13),             // 230
    Unit("MATSHITACD-R   LK-MW602", 13),     // 231
    Unit("CREATIVECDR4800E", 13),            // 232
    Unit("MATSHITACD-R   CW-7503", 13),      // 233
    Unit("DYSAN   CDRW-4216", 29),           // 234
    Unit("DYSAN   CRW-1426", 29),            // 235
    Unit("JCCOM   JCD-64RW", 29),            // 236
    Unit("JCCOM   JCD-1642RW", 29),          // 237
    Unit("MEMOREX CRW-2642", 29),            // 238
    Unit("MEMOREX CDRW-4216", 29),           // 239
    Unit("WAITEC  WT4046", 29),              // 240
    Unit("WPI     CDRW-642", 29),            // 241
    Unit("WPI     CDRW-642e", 29),           // 242
    Unit("WPI     CDRW-1642", 29),           // 243
    Unit("WPI     CDRW-1642e", 29),          // 244
    Unit("HP      CD-R    8x/20x", 50),      // 245
    Unit("IMATION CD-R IMR080020", 38),      // 246
    Unit("MITSBISHCDR4X12T", 38),            // 247
    Unit("PLAYWRITE8200", 38),               // 248
    Unit("PLEXTOR CD-R   PX-R820T", 50),     // 249
    Unit("GRUNDIG CDR100IPW", 9),            // 250
    Unit("KODAK   CDR-240", 9),              // 251
    Unit("MITSUMI CD-R CR-2401TS", 9),       // 252
    Unit("WPI     CDR-432", 9),              // 253
    Unit("MITSBISHCDVR", 14),                // 254
    Unit("NEC     ODX658", 39),              // 255
    Unit("NEC     PD-1 ODX658", 39),         // 256
    Unit("NEC     PD-1 ODX659", 39),         // 257
    Unit("IMS     CDD4000", 39),             // 258
    Unit("SAF     CD-R6024", 39),            // 259
    Unit("SAF     CD-RW4224A", 39),          // 260
    Unit("SAF     CD-RW4224S", 39),          // 261
    Unit("TEAC    CD-P520E*", 39),           // 262
    Unit("TEAC    CD-R56S4", 39),            // 263
    Unit("TEAC    CD-R56S8", 39),            // 264
    Unit("TEAC    CD-R58S", 39),             // 265
    Unit("TEAC    PD-1 CD-P520E", 39),       // 266
    Unit("TEAC    PD-1 CD-P540S", 39),       // 267
    Unit("TEAC    CD-P520E", 39),            // 268
    Unit("TEAC    CDR6240", 39),             // 269
    Unit("WAITEC  WT624", 39),               // 270
    Unit("OLYMPUS CDS615E", 5),              // 271
    Unit("OPTIMA  CD-R 650", 5),             // 272
    Unit("HIGHTECHCD-R1002", 5),             // 273
    Unit("OLYMPUS CDS630E", 15),             // 274
    Unit("OPTIMA  CD-R 1300", 15),           // 275
    Unit("SAF     CD-R2006", 15),            // 276
    Unit("MITSBISHCDVR4X4", 12),             // 277
    Unit("DYNATEK CDM4000-1", 16),           // 278
    Unit("MITSBISHCDVR4X6", 16),             // 279
    Unit("SAF     CD-R4006", 16),            // 280
    Unit("NEC,DVD-ROM DVR1700A", 31, 21),    // 281
    Unit("JVC     XR-W2010", 11),            // 282
    Unit("PINNACLERCD-1000", 11),            // 283
    Unit("HP      C4324/C4325", 9),          // 284
    Unit("PLASMON CDR4220", 9),              // 285
    Unit("ATAPI   CD-R/RW 2X2X24", 25),      // 286
    Unit("ATAPI   CD-R/RW 4X2X32", 25),      // 287
    Unit("ATAPI   CD-R/RW 4X4X32", 25),      // 288
    Unit("ATAPI   CD-R/RW 8X4X32", 25),      // 289
    Unit("HP      CD-Writer+ 7500", 25),     // 290
    Unit("HP      CD-Writer+ 7510", 25),     // 291
    Unit("HP      CD-Writer+ 7520", 25),     // 292
    Unit("HP      CD-Writer+ 7570", 25),     // 293
    Unit("hp      CD-Writer+ M820", 25),     // 294
    Unit("BACKPACKCD-REWRITER-2A", 25),      // 295
    Unit("BACKPACKCD-REWRITER-4B", 25),      // 296
    Unit("BACKPACKCD-REWRITER-4E", 25),      // 297
    Unit("IDE-CD  R/RW 4x4x24", 54),         // 298
    Unit("DELTA   ODR6121", 25),             // 299
    Unit("Dysan   CRW-1622", 25),            // 300
    Unit("IOMEGA  ZIPCD 4x650", 25),         // 301
    Unit("Memorex CR-622      E1", 25),      // 302
    Unit("OTI-975 SOCRATES    1.0", 25),     // 303
    Unit("PHILIPS PCRW404", 53),             // 304
    Unit("SAMSUNG CD-R/RW SW-206", 25, 12),  // 305
    Unit("HP      CD-Writer+ 8110", 36),     // 306
    Unit("HP      CD-Writer+ 8200", 36),     // 307
    Unit("HP      CD-Writer+ 8210", 36),     // 308
    Unit("HP      CD-Writer+ 8250", 36),     // 309
    Unit("RICOH   CD-R/RW MP7060A", 46),     // 310
    Unit("RICOH   CD-R/RW MP7060S", 46),     // 311
    Unit("RICOH   CD-R/RW RW7060A", 46),     // 312
    Unit("RICOH   CD-R/RW RW7060S", 46),     // 313
    Unit("        CD-R/RW MP7040A", 46),     // 314
    Unit("        CD-R/RW MP7040S", 46),     // 315
    Unit("        CD-R/RW MP7060A", 46),     // 316
    Unit("        CD-R/RW MP7060S", 46),     // 317
    Unit("        CD-R/RW RW7040A", 46),     // 318
    Unit("        CD-R/RW RW7040S", 46),     // 319
    Unit("        CD-R/RW RW7060A", 46),     // 320
    Unit("        CD-R/RW RW7060S", 46),     // 321
    Unit("IMATION CD-RW IMW040420", 46),     // 322
    Unit("SAF     CD-RW6424A", 46),          // 323
    Unit("        CRW9420", 46),             // 324
    Unit("TraxdataCDRW2260 PRO", 29),        // 325
    Unit("TraxdataCDRW4260 PRO", 29),        // 326
    Unit("PINNACLERCD5020", 34),             // 327
    Unit("PINNACLERCD5040", 34),             // 328
    Unit("SAF     CD-RW226", 34),            // 329
    Unit("LG      CD-RW CED-8041B", 52),     // 330
    Unit("LG      CD-RW CED-8042B", 52),     // 331
    Unit("CREATIVECD-RW RW6424E", 44),       // 332
    Unit("HP      CD-R    8x/20x", 50),      // 333
    Unit("PLEXTOR CD-R   PX-W8220T", 50),    // 334
    Unit("MITSUMI CR-4802TE", 55),           // 335
    Unit("MITSUMI CR-4804TE", 51),           // 336
    Unit("SONY    CD-RW  CRX120E", 42),      // 337
    Unit("QPS     QPS-R8220S", 43),          // 338
    Unit("HP      CD-Writer+ 9100", 49),     // 339
    Unit("HP      CD-Writer+ 9110", 49),     // 340
    Unit("HP      CD-Writer+ 9200", 48),     // 341
    Unit("HP      CD-Writer+ 9210", 48),     // 342
    Unit("SONY    CD-RW  CRX140S", 48),      // 343
    Unit("SONY    CD-RW  CRX140E", 49),      // 344
    Unit("PHILIPS 3610", 35),                // 345
    Unit("PHILIPS CDD3600 CD-R/RW", 37),     // 346
    Unit("PHILIPS CDD3610", 35),             // 347
    Unit("PHILIPS CDD2000/00", 9),           // 348
    Unit("IMS     CDD2000/00", 9),           // 349
    Unit("IMS     CDD2000*", 9),             // 350
    Unit("IMS     CDD521/10", 2),            // 351
    Unit("IMS     CDD522/10", 22),           // 352
    Unit("IMS     CDD2600*", 14),            // 353
    Unit("PHILIPS CDD2600*", 14),            // 354
    Unit("MITSBISHCDVR2X6", 14),             // 355
    Unit("SONY    CD-R   CDU924E", 31),      // 356
    Unit("SONY    CD-R   CDU924S", 15),      // 357
    Unit("SONY    CD-R   CDU928E", 31),      // 358
    Unit("RICOH   MP6200S", 18),             // 359
    Unit("RICOH   MP6201A", 28),             // 360
    Unit("RICOH   MP6201S", 18),             // 361
    Unit("RICOH   RO-1420C", 24),            // 362
    Unit("HP      VersaWriter 310", 25),     // 363
    Unit("HP      CD-Writer+ 8000", 36),     // 364
    Unit("YAMAHA  CDR100", 1),               // 365
    Unit("YAMAHA  CDR102", 1),               // 366
    Unit("YAMAHA  CDR200t", 19),             // 367
    Unit("YAMAHA  CDR4001c", 27),            // 368
    Unit("YAMAHA  CRW4261", 29),             // 369
    Unit("YAMAHA  CRW4261*", 29),            // 370
    Unit("YAMAHA  CDR4001", 27),             // 371
    Unit("YAMAHA  CDR400t", 16),             // 372
    Unit("YAMAHA  CDR401c", 16),             // 373
    Unit("YAMAHA  CDR401t", 16),             // 374
    Unit("YAMAHA  CDR4001t", 16),            // 375
    Unit("YAMAHA  CDR400c", 16),             // 376
    Unit("TEAC    CD-R50S-000", 12),         // 377
    Unit("JVC     XR-W2001", 11),            // 378
    Unit("CARAVELLCDR-2X  TYPE II", 11),     // 379
    Unit("TEAC    CD-R55S*", 30),            // 380
    Unit("IODATA  SOCRATES", 25),            // 381
    Unit("WPI     CDRW-622", 25),            // 382
    Unit("PHILIPS CDD3814", 25),             // 383
    Unit("PHILIPS CDD3801 CD-R/RW", 25),     // 384
    Unit("PHILIPS PCA382RW IDE", 25),        // 385
    Unit("IDE-CD  R/RW 4x2x24", 54),         // 386
    Unit("ATAPI   CD-R/RW 4X2X30", 25),      // 387
    Unit("ATAPI   CD-R/RW 4X2X24", 25),      // 388
    Unit("ATAPI   CD-R/RW 2X2X6*", 25),      // 389
    Unit("MITSBISHCDRW226I*", 25),           // 390
    Unit("ATAPI   CD-R/RW CRW4232A", 25),    // 391
    Unit("ATAPI   CD-R/RW 4X2X6", 25),       // 392
    Unit("BTC     BCE 62IE*", 25),           // 393
    Unit("OTI-975 SOCRATES*", 25),           // 394
    Unit("CDWriterIDE2X2X24", 25),           // 395
    Unit("TraxdataCDRW2224 Plus", 25),       // 396
    Unit("CyberDrvCDRW602*", 25),            // 397
    Unit("MITSBISHCDRW226*", 28),            // 398
    Unit("PHILIPS OMNIWRITER26*", 28),       // 399
    Unit("MTI     PLAYWRITE 8200", 38),      // 400
    Unit("PLEXTOR CD-R   PX-R412?", 38),     // 401
    Unit("LG      CD-RW CED-8081B", 47),     // 402
    Unit("        6X4X24 SLIM CDRW", 47),    // 403
    Unit("        4X4X20 SLIM CDRW", 47),    // 404
    Unit("LG      CD-RW CED-8043B", 52),     // 405
    Unit("LG      CD-RW CED-8045B", 52),     // 406
    Unit("LG      CD-RW CED-8080B", 47),     // 407
    Unit("        8X4X32 IDE CD-RW", 47),    // 408
    Unit("LG      CD-RW CED-8082B", 47),     // 409
    Unit("LG      CD-RW CED-8083B", 47),     // 410
    Unit("LG      CD-RW CED-8084B", 47),     // 411
    Unit("LG      CD-RW CED-8060B", 47),     // 412
    Unit("        6X4X24 IDE CD-RW", 47),    // 413
    Unit("        DRW4624", 47),             // 414
    Unit("        DVD/CDRW RW9060", 47),     // 415
    Unit("SANYO   CRD-RW900P", 47),          // 416
    Unit("BACKPACKCD-REWRITER-4F", 47),      // 417
    Unit("SANYO   CRD-RWF", 47),             // 418
    Unit("JVC     XR-W4424", 47),            // 419
    Unit("JVC     XR-W4424S", 47),           // 420
    Unit("        DVD/RW 4X6X4X24", 47),     // 421
    Unit("BACKPACKCD-REWRITER-4G", 47),      // 422
    Unit("        6X4X24 SCSI CDRW", 47),    // 423
    Unit("JVC     XR-W4424SB", 47),          // 424
    Unit("SANYO   CRD-RW8X", 47),            // 425
    Unit("RWD     XR-RW4424S", 47),          // 426
    Unit("LACIE   CDRW-12432S", 47),         // 427
    Unit("TEAC    CD-W54E", 47),             // 428
    Unit("JVC     XR-W4424B", 47),           // 429
    Unit("        CRS9624", 47),             // 430
    Unit("GoldstarCD-RW CED-8123B", 47),     // 431
    Unit("GoldstarCD-RW CED-8124B", 47),     // 432
    Unit("GoldstarCD-RW CED-8125B", 47),     // 433
    Unit("        CD-R/RW RW8040A", 47),     // 434
    Unit("SAF     CD-RW4424A", 47),          // 435
    Unit("        CRS9420", 47),             // 436
    Unit("GoldstarCD-RW CED-8122B", 47),     // 437
    Unit("        CRW8432", 47),             // 438
    Unit("        CRW9420S", 47),            // 439
    Unit("TOSHIBA*IPC5025A", 47),            // 440
    Unit("        CRW9624S", 47),            // 441
    Unit("SANYO   CRD-BP2", 47),             // 442
    Unit("SANYO   CRD-BP900P", 47),          // 443
    Unit("TORiSAN CD-RW CDW-U4424", 47),     // 444
    Unit("        CD-R/RW RW8040S", 47),     // 445
    Unit("maxell  MCD-RW64-24", 47),         // 446
    Unit("SAF     CD-RW12432", 47),          // 447
    Unit("IOMEGA  ZIP CD 650 8XI", 47),      // 448
    Unit("IOMEGA  ZIP CD 650 6XC", 47),      // 449
    Unit("GoldstarCD-RW CED-8081B", 47),     // 450
    Unit("SAF     CD-RW4420P", 47),          // 451
    Unit("SAF     CD-RW4424S", 47),          // 452
    Unit("SAMSUNG CD-R/RW SW-206F", 47),     // 453
    Unit("GoldstarCD-RW CED-8082B", 47),     // 454
    Unit("GoldstarCD-RW CED-8083B", 47),     // 455
    Unit("GoldstarCD-RW CED-8084B", 47),     // 456
    Unit("GoldstarCD-RW CED-8085B", 47),     // 457
    Unit("GoldstarCD-RW CED-8120B", 47),     // 458
    Unit("GoldstarCD-RW CED-8121B", 47),     // 459
    Unit("        ARW4420S", 47),            // 460
    Unit("LG      CD-RW CED-8085B", 47),     // 461
    Unit("WAITEC  WT3284", 47),              // 462
    Unit("GoldstarCD-RW CED-8080B", 47),     // 463
    Unit("DELTA   OIP-RW2004/B", 47),        // 464
    Unit("Actima  ARW4420S", 47),            // 465
    Unit("MEMTEK  CDRW4420", 47),            // 466
    Unit("GoldstarCD-RW CED-8045B", 52),     // 467
    Unit("WAITEC  WT2082", 47),              // 468
    Unit("WAITEC  CD-R/RW 3284", 47),        // 469
    Unit("LG      CD-RW CED-8120B", 47),     // 470
    Unit("PLEXTOR CD-R   PX-W124TS", 47),    // 471
    Unit("GENERIC CRD-BP900P", 47),          // 472
    Unit("        RW7080A", 47),             // 473
    Unit("GENERIC CRD-RW2", 47),             // 474
    Unit("PLEXTOR CD-R   PX-W8432T", 47),    // 475
    Unit("GENERIC CRD-BP2", 47),             // 476
    Unit("QPS     CD-R   PX-W8432T", 47),    // 477
    Unit("GENERIC CRD-RW8X", 47),            // 478
    Unit("GoldstarCD-RW CED-8060B", 47),     // 479
    Unit("QPS     XR-W4424SQ", 47),          // 480
    Unit("CREATIVECD-RW RW4424E", 47),       // 481
    Unit("GENERIC CRD-RWF", 47),             // 482
    Unit("GoldstarCD-RW CED-8042B", 52),     // 483
    Unit("COMPAQ  CD-RW  CW-7585", 47),      // 484
    Unit("WDC     WDC12432SS", 47),          // 485
    Unit("GoldstarCD-RW CED-8043B", 52),     // 486
    Unit("MEMOREX CDRW6424S", 47),           // 487
    Unit("GENERIC CRD-RW900P", 47),          // 488
    Unit("        4X4X20 SCSI CDRW", 47),    // 489
    Unit("MATSHITACDRW 4420-NB", 47),        // 490
    Unit("MATSHITACDRRW02", 47),             // 491
    Unit("        OIP-RW2004A", 47),         // 492
    Unit("        OIP-PW2004A", 47),         // 493
    Unit("MEMTEK  CDRW4420S", 47),           // 494
    Unit("        4X4X20 IDE CD-RW", 47),    // 495
    Unit("maxell  MCDRW8X4X32", 47),         // 496
    Unit("LITE-ON LTR-1240", 47),            // 497
    Unit("LITE-ON LTR-0840", 47),            // 498
    Unit("        OEM-W141", 47),            // 499
    Unit("LG      CD-RW CED-8125B", 47),     // 500
    Unit("LG      CD-RW CED-8124B", 47),     // 501
    Unit("LG      CD-RW CED-8123B", 47),     // 502
    Unit("LG      CD-RW CED-8122B", 47),     // 503
    Unit("LG      CD-RW CED-8121B", 47),     // 504
    Unit("MEMOREX CDRW6424", 47),            // 505
    Unit("YAMAHA  CRW8424E", 47),            // 506
    Unit("MEMOREX CDRW4420S", 47),           // 507
    Unit("MEMOREX CDRW4420", 47),            // 508
    Unit("MEMOREX CDRW/DVD 6424-4", 47),     // 509
    Unit("Memorex CDRW-4420S", 47),          // 510
    Unit("MATSHITAUJDA310", 47),             // 511
    Unit("YAMAHA  CRW8824E", 47),            // 512
    Unit("        OME-W141", 47),            // 513
    Unit("YAMAHA  CRW8824S", 47),            // 514
    Unit("MEMOREX CD-RW 12432S", 47),        // 515
    Unit("MEMOREX CD-RW4424", 47),           // 516
    Unit("MELCO   CDRW-S8432", 47),          // 517
    Unit("maxell  MDVDRW6424", 47),          // 518
    Unit("RICOH   DVD/CDRW MP9060", 47),     // 519
    Unit("RICOH   MP7080A", 47),             // 520
    Unit("MELCO   CDRW-S4224", 42),          // 521
    Unit("SONY    CD-RW   CRX50A", 42),      // 522
    Unit("SONY    CD-RW  CRX55A", 42),       // 523
    Unit("SONY    CD-R   CRX100E", 42),      // 524
    Unit("SONY    CD-R   CRX080E", 42),      // 525
    Unit("SONY    CD-R   ROX5004", 42),      // 526
    Unit("SONY    CD-R   CRX510E", 42),      // 527
    Unit("SONY    CD-R   CRX110E", 42),      // 528
    Unit("SONY    CD-RW  CRX500E", 42),      // 529
    Unit("PHILIPS PCRW804", 35),             // 530
    Unit("ARCHOS  MINICDRW XS4424", 35),     // 531
    Unit("ARCHOS  MINICDRW XS4432", 35),     // 532
    Unit("ARCHOS  XS 4424", 35),             // 533
    Unit("PHILIPS PCRW 406", 35),            // 534
    Unit("WAITEC  WT2444EI", 35),            // 535
    Unit("PHILIPS PCRW 506", 35),            // 536
    Unit("MiniCDRWXS4432", 35),              // 537
    Unit("MiniCDRWXS4424", 35),              // 538
    Unit("MEMOREX CDRW 4432", 35),           // 539
    Unit("MEMOREX CDRW 4424", 35),           // 540
    Unit("ARTEC   FRISBY", 35),              // 541
    Unit("Actima  ARW4424P", 35),            // 542
    Unit("CyberDrvCW043D CD-R/RW", 35),      // 543
    Unit("WAITEC  WT3244EI", 35),            // 544
    Unit("NEWMAX  Taeil CDE-4432", 35),      // 545
    Unit("ATAPI   CD-R/RW 6X4X32", 35),      // 546
    Unit("Actima  G44P32", 35),              // 547
    Unit("DYSAN   CDRW 4432", 35),           // 548
    Unit("DYSAN   CDRW 4424", 35),           // 549
    Unit("Actima  ARW4432P", 35),            // 550
    Unit("PHILIPS CDD4801 CD-R/RW", 35),     // 551
    Unit("WPI     CDRW-4432", 35),           // 552
    Unit("Actima  G44A24", 35),              // 553
    Unit("Actima  G44A32", 35),              // 554
    Unit("Actima  G44P24", 35),              // 555
    Unit("PHILIPS CDD4201 CD-R/RW", 35),     // 556
    Unit("ATAPI   CD-R/RW 4X4X6", 35),       // 557
    Unit("TraxdataCDRW4424 PLUS", 35),       // 558
    Unit("IOMEGA  ZIPCD 650", 35),           // 559
    Unit("        ARW4424P", 35),            // 560
    Unit("        ARW4432P", 35),            // 561
    Unit("BTC     BCE424IE", 35),            // 562
    Unit("IMATION MINICDRW XS4424", 35),     // 563
    Unit("        G44A24", 35),              // 564
    Unit("IDE-CD  R/RW 4x4x32", 54),         // 565
    Unit("IDE-CD  R/RW 4x4x30", 54),         // 566
    Unit("SAMSUNG CD-R/RW SW-208B", 35),     // 567
    Unit("SAMSUNG CD-R/RW SW-208F", 35),     // 568
    Unit("SAMSUNG COMBO SM-304B", 35),       // 569
    Unit("SAMSUNG COMBO SM-304F", 35),       // 570
    Unit("IMATION MINICDRW XS4432", 35),     // 571
    Unit("ATAPI   CD-R/RW 8X4X32A", 35),     // 572
    Unit("ATAPI   CD-R/RW 4X4X24", 35),      // 573
    Unit("ATAPI   CD-R/RW 4X4X30", 35),      // 574
    Unit("ATAPI   CD-R/RW 6X4X30", 35),      // 575
    Unit("TraxdataCDRW4432 PLUS", 35),       // 576
    Unit("ATAPI   CD-R/RW 8X4X30", 35),      // 577
    Unit("ATAPI   CD-R/RW CRW4432A", 35),    // 578
    Unit("ATAPI   CD-R/RW CRW8432", 35),     // 579
    Unit("ATAPI   CD-R/RW CRW8432A", 35),    // 580
    Unit("        G44P32", 35),              // 581
    Unit("        G44P24", 35),              // 582
    Unit("        G44A32", 35),              // 583
    Unit("ATAPI   CD-R/RW 8X4X24", 35),      // 584
    Unit("SONY    CD-RW  CRX130E", 49),      // 585
    Unit("SONY    CD-RW  CRX145E", 69),      // 586
    Unit("MITSUMI CR-2600TE", 21),           // 587
    Unit("MITSUMI CR-2801TE", 21),           // 588
    Unit("MITSUMI CR-4801TS", 41),           // 589
    Unit("BACKPACKCD-REWRITER-4D", 21),      // 590
    Unit("BACKPACKCD-REWRITER-4C", 21),      // 591
    Unit("PLASMON RF4100", 9),               // 592
    Unit("TraxdataCRW2260 PRO", 29),         // 593
    Unit("COMPAQ  CRD-8240B", 25),           // 594
    Unit("CREATIVECD-RW RW8432E", 44),       // 595
    Unit("SCSI-CD ReWritable-2x2x", 37),     // 596
    Unit("SAF     CD-RW6424S", 46),          // 597
    Unit("SAF   CD-RW4424A", 25),            // 598
    Unit("IDE-CD  R/RW 2x2x24", 54),         // 599
    Unit("PHILIPS PCA267CR", 25),            // 600
    Unit("WPI     CDR-622", 25),             // 601
    Unit("WPI     CDR-622     E1", 25),      // 602
    Unit("WPI     CDRW-4424", 25),           // 603
    Unit("        CRW9624", 25),             // 604
    Unit("RWD     XR-RW4424", 44),           // 605
    Unit("Memorex CDRW-4416S", 46),          // 606
    Unit("YAMAHA  CRW8424S", 40),            // 607
    Unit("OLYMPUS CDS620E", 31),             // 608
    Unit("DYSAN   CRW-426", 29),             // 609
    Unit("SONY    CD-RW  CRX145S", 49),      // 610
    Unit("MITSUMI CR-4804TE USB", 51),       // 611
    Unit("RICOH   RO1060C", 24),             // 612
    Unit("HP      CD-Writer+ 9300", 49),     // 613
    Unit("HP      CD-Writer+ 8200a", 36),    // 614
    Unit("USB     CD-R/RW 4X4X6", 35),       // 615
    Unit("TDK     CDRW8432", 49),            // 616
    Unit("SAF     CD-RW4432A", 39),          // 617
    Unit("RICOH   CD-R/RW MP7080A", 46),     // 618
    Unit("HP      CD-Writer+ 8290", 36),     // 619
    Unit("CREATIVECD-RW  RW8433E", 44),      // 620
    Unit("GENERIC CRD-BP3", 57),             // 621
    Unit("WAITEC  SHUTTLE", 62),             // 622
    Unit("WAITEC  CD-R   WT3284", 61),       // 623
    Unit("TOSHIBA DVD-ROM SD-R1002", 60),    // 624
    Unit("MATSHITACD-RW  CW-7586", 59),      // 625
    Unit("MATSHITACD-RW  CW-7586-B", 59),    // 626
    Unit("MATSHITACD-RW  CW-7585", 59),      // 627
    Unit("YAMAHA  CRW2100E", 58),            // 628
    Unit("YAMAHA  CRW2100S", 58),            // 629
    Unit("TEAC    CD-W512EB", 56),           // 630
    Unit("AOPEN   CRW1232", 56),             // 631
    Unit("        CRW1232", 56),             // 632
    Unit("PLEXTOR CD-R   PX-W1210S", 57),    // 633
    Unit("PLEXTOR CD-R   PX-W1210A", 57),    // 634
    Unit("QPS     CD-R   PX-W1210A", 57),    // 635
    Unit("        CD-R/RW RW7063A", 46),     // 636
    Unit("RICOH   CD-R/RW MP7063A", 46),     // 637
    Unit("SONY    CD-RW  CRX160E", 63),      // 638
    Unit("CREATIVECD-RW RW8435E", 49, 22),   // 639
    Unit("CDWriterIDE8x4x32", 49),           // 640
    Unit("        CRW9832", 49),             // 641
    Unit("PHILIPS 4424 CDRW", 53),           // 642
    Unit("IOMEGA  ZIPCDINT1536", 47),        // 643
    Unit("CDWriterIDE4x4x24", 54),           // 644
    Unit("CDWriterIDE4x4x32", 54),           // 645
    Unit("BTC     BCE832IE", 54),            // 646
    Unit("WPI     CDRW-8432i", 54),          // 647
    Unit("CDWriterIDE8x4x40", 54),           // 648
    Unit("BTC     BCE840IE", 54),            // 649
    Unit("MELCO   CDRW-S4432", 54),          // 650
    Unit("        ARW4424E", 54),            // 651
    Unit("ACTIMA  ARW4424E", 54),            // 652
    Unit("ACTIMA  ARW8432E", 54),            // 653
    Unit("ACTIMA  ARW8432P", 54),            // 654
    Unit("        ARW8432E", 54),            // 655
    Unit("        ARW8432P", 54),            // 656
    Unit("HP      CD-Writer+ 9100c", 54),    // 657
    Unit("CANON   XS4424", 54),              // 658
    Unit("Creative4X4X24 CDRW EXT", 54),     // 659
    Unit("ARC     XS4424", 54),              // 660
    Unit("ARC     XS8432", 54),              // 661
    Unit("ARCHOS  MiniCDRW XS8432", 54),     // 662
    Unit("CyberDrvCW017D CD-R/RW", 54),      // 663
    Unit("CDWriterIDE8432", 54),             // 664
    Unit("BTC     BCE833IE", 54),            // 665
    Unit("HP      CD-Writer+ 9100ei", 54),   // 666
    Unit("SONY    CRX0821", 54),             // 667
    Unit("YAMAHA  CRW8824IX", 50),           // 668
    Unit("WAITEC  CD-R WT2082", 50),         // 669
    Unit("QPS     CD-R   PX-W124TS", 50),    // 670
    Unit("TEAC    CD-W512E", 50),            // 671
    Unit("MITSUMI CR-4805TE", 51),           // 672
    Unit("TEAC    CD-W58E", 50),             // 673
    Unit("RICOH   CD-R/RW MP7120A", 50),     // 674
    Unit("        CD-R/RW RW7120A", 50),     // 675
    Unit("RICOH   DVD/CDRW MP9120", 50),     // 676
    Unit("        DVD/CDRW RW9120", 50),     // 677
    Unit("CREATIVECD-RW RW8433E", 50),       // 678
    Unit("E-IDE   CD-R/RW 12X10X32", 50),    // 679
    Unit("Sanyo   CRD-BP3", 43),             // 680
    Unit("Sanyo   CRD-BP1300P", 56),         // 681
    Unit("GENERIC CRD-BP1300P", 56),         // 682
    Unit("IOMEGA  ZIPCD3840INT", 56),        // 683
    Unit("WPI     CDRW-12832", 56),          // 684
    Unit("TDK     CDRW121032", 56),          // 685
    Unit("TDK     CDRW121032X", 56),         // 686
    Unit("IOMEGA  ZIPCD3840INT-A", 56),      // 687
    Unit("SPINNCO CDR-Y2000", 56),           // 688
    Unit("TEAC    CD-W512SB", 56),           // 689
    Unit("SPINNCO DVDR-Y2000", 56),          // 690
    Unit("CreativeCD-RW RW121032E", 56),     // 691
    Unit("SAMSUNG CD-R/RW RW-208", 46),      // 692
    Unit("MATSHITAUJDA330", 46),             // 693
    Unit("        DVD/CDRW RW9060A", 46),    // 694
    Unit("SAMSUNG CD-R/RW SW-207F", 46),     // 695
    Unit("RICOH   CD-R/RW MP7083A", 46),     // 696
    Unit("        CD-R/RW RW7083A", 46),     // 697
    Unit("Memorex CDRW-6424S", 46),          // 698
    Unit("TEAC    CD-W24E", 59),             // 699
    Unit("ADDONICSCD-RW 2000", 42),          // 700
    Unit("        CD-RW 446USB", 42),        // 701
    Unit("Q-lity  CD-R/RW ECW-043", 42),     // 702
    Unit("AOPEN   CRS446U", 42),             // 703
    Unit("ATAPI   CD-R/RW 10X4X32", 56),     // 704
    Unit("ATAPI   CD-R/RW 12X4X32", 56),     // 705
    Unit("ATAPI   CD-R/RW 12X4X40", 56),     // 706
    Unit("IDE-CD  R/RW 12x8x32", 56),        // 707
    Unit("        CD-RW 8424E", 49),         // 708
    Unit("SONY    CRX75L", 49),              // 709
    Unit("SONY    CRX700E", 49),             // 710
    Unit("MATSHITAUJDA320", 49),             // 711
    Unit("MATSHITACDRRW03", 49),             // 712
    Unit("GENERIC CDRRW03", 49),             // 713
    Unit("ATAPI   CD-R/RW 6X4X24X", 49),     // 714
    Unit("HP      CD-Writer+ 9100e", 49),    // 715
    Unit("        CRW-ES4420", 46),          // 716
    Unit("        VIN-ES4420", 46),          // 717
    Unit("HP     CD-Writer+ 9500", 49),      // 718
    Unit("SONY   CD-RW CRX160S", 48),        // 719
    Unit("HP     CD-Writer+ 9600", 48),      // 720
    Unit("LITE-ONLTR-1240B", 47),            // 721
    Unit("maxell MCD-RW84-32", 47),          // 722
    Unit("        CQ8040A", 46),             // 723
    Unit("LITE-ON LTR-0841", 46),            // 724
    Unit("WAITEC  WT824", 39),               // 725
    Unit("HP      CD-Writer+ 9100b", 49),    // 726
    Unit("LACIE   CDBP-12432A", 47),         // 727
    Unit("GENERIC CRD-BP1400P", 64),         // 728
    Unit("LITE-ON LTR-12101B", 65),          // 729
    Unit("LITE-ON LTR-12102B", 65),          // 730
    Unit("LITE-ON LTR-12101C", 65),          // 731
    Unit("SAMSUNG CDRW/DVD SM-304B", 59),    // 732
    Unit("SAMSUNG CDRW/DVD SM-308B", 66),    // 733
    Unit("SAMSUNG CD-R/RW SW-408B", 66),     // 734
    Unit("CyberDrvCW018D CD-R/RW", 67),      // 735
    Unit("IOMEGA  ZIPCD1024INT-A", 67),      // 736
    Unit("MITSUMI CR-4845TE", 67),           // 737
    Unit("MITSUMI CR-48X5TE", 67),           // 738
    Unit("IDE-CD  R/RW 8x4x32", 54),         // 739
    Unit("TDK     CDRW161040X", 68),         // 740
    Unit("IOMEGA  ZIPCD 650 USB", 51),       // 741
    Unit("PLEXTOR CD-R   PX-W1610A", 58),    // 742
    Unit("_NEC    NR-7700A", 56),            // 743
    Unit("LG      CD-RW CED-8120B", 70),     // 744
    Unit("GENERIC CRD-BP4", 71),             // 745
    Unit("WAITEC  T-REX-EIDE", 58),          // 746
    Unit("WAITEC  RAPTOR", 57),              // 747
    Unit("_NEC    NR-7500A", 72),            // 748
    Unit("SONY    CD-RW  CRX200E", 63),      // 749
    Unit("PHILIPS PCRW1208", 73),            // 750
}};

}  // namespace

// The span refers to the constant array itself, so it stays valid for the whole run and copying it
// copies no rows. The array's size must be kept equal to the number of rows. Too many rows do not
// compile, but too few are filled up with empty rows at the end: those have compare length 0,
// match every unit and, standing last, would give driver 0 for everything. When a row is added or
// removed, change the count of 750 with it.
std::span<const InquiryRow> InquiryRows() {
  return kInquiryRows;
}

// The place of a name in this list is not its driver number: the tenth entry, "HP4020", belongs to
// driver 9, so a search has to read the driver field. Order matters here as well, because a
// shortened name goes to the last entry that begins with it. The count of 73 must follow the list;
// a surplus entry would have an empty name and driver 0, which a non-empty value does not match
// but an empty one does.
std::span<const DriverName> DriverNames() {
  return kDriverNames;
}

}  // namespace devlib
