// The board: scaling, square locations, the stored picture under every
// located position, the saved square pictures, the board snapshot and the
// token pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "frontend/token_pictures.h"
#include "platform/graphics.h"
#include "hosts/headless/session.h"
#include "presentation/board.h"
#include "presentation/scaling.h"
#include "rules/game_state.h"

namespace {

using platform::headless::Session;

// A fresh game record and the EGA screen started as the set-up starts it.
void StartGraphics() {
    game = GameState{};
    RegisterBGIdriver(BuiltInEgaVgaDriver());
    InitGraph(game.graphDriver, game.graphMode, "");
    // The pixel numbers in these tests hold for the EGA screen, so any other driver is a failure
    // from the start.
    ASSERT_EQ(game.graphDriver, EGA);
}

// A fresh record, graphics on, the stored board on page 0.
class BoardTest : public ::testing::Test {
protected:
    // The session member already exists when this runs. The active page is chosen before the board
    // is put, because PutImage draws on the active page.
    void SetUp() override {
        StartGraphics();
        SetActivePage(0);
        SetVisualPage(0);
        PutImage(0, 0, StoredBoardPicture(), CopyPut);
    }

    struct Area {
        int x, y;
    };
    // LocateSquare takes no arguments: it reads currentPlayer, currentToken and stepIndex and
    // answers in squareX and squareY. For input it refuses, the Area returned is therefore
    // whatever those two fields held before.
    static Area Locate(int player, int token, int position) {
        game.currentPlayer = static_cast<int16>(player);
        game.currentToken = static_cast<int16>(token);
        game.stepIndex = static_cast<int16>(position);
        LocateSquare();
        return {game.squareX, game.squareY};
    }
    // Colours found under the 13 x 10 token area at (x, y) on page 0.
    std::set<int> ColoursUnder(Area a) const {
        std::set<int> colours;
        for (int y = a.y; y < a.y + 10; ++y)
            for (int x = a.x; x < a.x + 13; ++x) colours.insert(session.PixelOnPage(0, x, y));
        return colours;
    }

    Session session{""};
};

// Each side's colour: players 1..4 own the top, right, bottom and left.
constexpr std::array<int, 5> QuadrantColour{0, Yellow, Green, LightRed, LightBlue};

// Board squares of the slides (start to end, clockwise) and their owners.
struct SlideSquares {
    int start, end, owner;
};
// The last slide crosses the end of the ring, from 59 over 60 and 1 to 2, so a start can be
// greater than its end.
constexpr std::array<SlideSquares, 8> Slides{{
    {7, 11, 2}, {14, 17, 3}, {22, 26, 3}, {29, 32, 4},
    {37, 41, 4}, {44, 47, 1}, {52, 56, 1}, {59, 2, 2},
}};
// How far each player's numbering runs ahead of the board's; index 0 is unused. Player 1 has 15,
// so square 1 is his path 16.
constexpr std::array<int, 5> PathOffset{0, 15, 0, 45, 30};

// The path position of a board square for a player, as the rules number it.
int PathOfSquare(int player, int square) {
    // The square is made zero-based for the wrap and one-based again after it. Player 3, square
    // 16: (15 + 45) % 60 + 1 = 1, which is his diamond and is returned as 0, since path 1 means
    // START.
    const int p = (square - 1 + PathOffset[player]) % 60 + 1;
    return p == 1 ? 0 : p;
}

// Distances are taken modulo 60 so that the slide across the end of the ring works: 59 to 2 has
// length 3, and square 1 lies (1 - 59 + 60) % 60 = 2 along it, so it belongs to player 2. Both
// ends count as part of the slide. A plain square gives 0.
int SlideOwner(int square) {
    for (const SlideSquares& s : Slides) {
        const int length = (s.end - s.start + 60) % 60;
        if ((square - s.start + 60) % 60 <= length) return s.owner;
    }
    return 0;
}

TEST(Scaling, DesignUnitsToPixelsOnTheEgaScreen) {
    Session session{""};
    StartGraphics();
    struct Case {
        int design, x, y;
    };
    // Columns are twice the design units. The rows fit twice the units times 0.775, rounded down:
    // 7 gives 14 * 0.775 = 10.85 and so 10, and 100 gives 155.
    for (const Case c : {Case{0, 0, 0}, {6, 12, 9}, {7, 14, 10}, {18, 36, 27}, {29, 58, 44},
                         {30, 60, 46}, {46, 92, 71}, {55, 110, 85}, {100, 200, 155},
                         {106, 212, 164}, {123, 246, 190}, {148, 296, 229}, {150, 300, 232},
                         {161, 322, 249}, {172, 344, 266}, {184, 368, 285}}) {
        EXPECT_EQ(ScaleX(static_cast<std::int16_t>(c.design)), c.x) << c.design;
        EXPECT_EQ(ScaleY(static_cast<std::int16_t>(c.design)), c.y) << c.design;
    }
    EXPECT_EQ(ScaleX(319), 638);
}

TEST(Scaling, TheCgaDriverSkipsTheAspectStep) {
    Session session{""};
    StartGraphics();
    // Just the recorded driver changes here; the EGA screen stays open. ScaleY goes by that field
    // and then only doubles, so 100 gives 200 instead of 155.
    game.graphDriver = CGA;
    EXPECT_EQ(ScaleY(100), 200);
    EXPECT_EQ(ScaleY(7), 14);
}

TEST_F(BoardTest, LocatesTheExamplePositions) {
    struct Case {
        int player, token, position, x, y;
    };
    // Positions -3 and 58 have to give the same place, because a token that goes back past the
    // diamond stands on the ordinary cells before it. In START and HOME the token number chooses
    // among four spots.
    for (const Case c : {
             Case{1, 1, 2, 102, 9},    Case{1, 1, 28, 344, 266}, Case{1, 1, 65, 58, 94},
             Case{1, 1, -3, 12, 10},   Case{1, 1, 58, 12, 10},   Case{1, 1, 0, 80, 9},
             Case{2, 1, 2, 344, 79},   Case{3, 1, 2, 256, 266},  Case{4, 1, 2, 12, 198},
             Case{3, 4, 1, 264, 243},  Case{1, 2, 66, 48, 131},  Case{2, 3, 61, 322, 44},
             Case{4, 4, 1, 42, 204},   Case{2, 1, 66, 186, 51},  Case{4, 1, 65, 122, 232},
         }) {
        const Area a = Locate(c.player, c.token, c.position);
        EXPECT_EQ(a.x, c.x) << "player " << c.player << " position " << c.position;
        EXPECT_EQ(a.y, c.y) << "player " << c.player << " position " << c.position;
    }
}

TEST_F(BoardTest, OutOfRangeInputsKeepTheLastLocation) {
    struct Case {
        int player, token, position;
    };
    // Positions run from -3 to 66, players and tokens from 1 to 4. Tokens 0 and 5 are tried in
    // START and HOME, where the token number matters. The 123 and 45 put in first show that
    // nothing was written.
    for (const Case c : {Case{1, 1, 67}, Case{1, 1, -4}, Case{0, 1, 2}, Case{5, 1, 2},
                         Case{1, 0, 1}, Case{2, 5, 66}}) {
        game.squareX = 123;
        game.squareY = 45;
        const Area a = Locate(c.player, c.token, c.position);
        EXPECT_EQ(a.x, 123) << c.player << "/" << c.token << "/" << c.position;
        EXPECT_EQ(a.y, 45) << c.player << "/" << c.token << "/" << c.position;
    }
}

TEST_F(BoardTest, StoredPictureIsTheBoardRegionImage) {
    const auto picture = StoredBoardPicture();
    // A 4-byte header and 286 rows of four planes: 369 pixels need 47 bytes in each plane, and 4 +
    // 286 * 4 * 47 = 53772.
    ASSERT_EQ(picture.size(), 53772u);
    // The header stores width and height less one, low byte first, so the 369 x 286 picture reads
    // 368 and 285.
    EXPECT_EQ(picture[0] | picture[1] << 8, 368);
    EXPECT_EQ(picture[2] | picture[3] << 8, 285);
    EXPECT_EQ(ImageSize(0, 0, 368, 285), picture.size());
}

// The same track square is one cell for every player; plain squares show only
// white under the token, slide squares the slide of its owner.
TEST_F(BoardTest, EveryTrackPositionFallsOnItsCell) {
    std::array<Area, 61> cellOfSquare{};
    for (int player = 1; player <= 4; ++player) {
        for (int square = 1; square <= 60; ++square) {
            const int position = PathOfSquare(player, square);
            const Area a = Locate(player, 1, position);
            // Player 1 fills the table and the later players are held against it, so the player
            // loop has to begin with 1.
            if (player == 1) cellOfSquare[square] = a;
            EXPECT_TRUE(a.x == cellOfSquare[square].x && a.y == cellOfSquare[square].y)
                << "player " << player << " square " << square << " is not where player 1 sees it";
            const std::set<int> under = ColoursUnder(a);
            const int owner = SlideOwner(square);
            if (owner == 0) {
                EXPECT_EQ(under, std::set<int>{White})
                    << "player " << player << " square " << square;
            } else {
                // The knob of a slide's last cell may hide all of the white.
                const std::set<int> slideCell{White, Black, QuadrantColour[owner]};
                // Two conditions: the owner's colour has to be present, and no colour may appear
                // beyond it, white and black. Another side's colour under the token would mean
                // that the location and the picture disagree.
                EXPECT_TRUE(under.count(QuadrantColour[owner]) &&
                            std::includes(slideCell.begin(), slideCell.end(), under.begin(),
                                          under.end()))
                    << "player " << player << " square " << square << " slide of " << owner;
            }
        }
        // The backward positions share the cells of 58, 59, 60.
        for (int back = -3; back <= -1; ++back) {
            // The shift is 61 and not 60 because the diamond, 0, has a cell of its own: -1 becomes
            // 60 and -3 becomes 58.
            const Area a = Locate(player, 1, back), b = Locate(player, 1, back + 61);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
        }
    }
}

// A set with the fill as its one colour means that the whole 13 x 10 box lies inside the area and
// touches no border or lettering. START and HOME are tried with all four tokens, the safety zone
// with one token on each position.
TEST_F(BoardTest, StartHomeAndSafetyZoneSpotsLieInTheirFill) {
    for (int player = 1; player <= 4; ++player) {
        const std::set<int> fill{QuadrantColour[player]};
        for (int token = 1; token <= 4; ++token) {
            EXPECT_EQ(ColoursUnder(Locate(player, token, PathStart)), fill)
                << "START player " << player << " token " << token;
            EXPECT_EQ(ColoursUnder(Locate(player, token, PathHome)), fill)
                << "HOME player " << player << " token " << token;
        }
        for (int position = 61; position <= 65; ++position)
            EXPECT_EQ(ColoursUnder(Locate(player, 1, position)), fill)
                << "zone player " << player << " position " << position;
    }
}

// Decodes one pixel of an ImageBuffer.
int ImagePixel(std::span<const std::uint8_t> image, int x, int y) {
    // The stored width is one less than the real one. Each row has four strips of whole bytes, one
    // per plane, so a 13-pixel token picture takes 2 bytes per strip.
    const int width = (image[0] | image[1] << 8) + 1;
    const int strip = (width + 7) / 8;
    int colour = 0;
    for (int plane = 0; plane < 4; ++plane) {
        // The first strip of a row holds the highest colour bit. In a token picture, x = 10, y =
        // 3, plane 1 is byte 4 + (3 * 4 + 1) * 2 + 1 = 31, bit 7 - 2 = 5.
        const int bit = (image[4 + (y * 4 + plane) * strip + x / 8] >> (7 - x % 8)) & 1;
        colour |= bit << (3 - plane);
    }
    return colour;
}

TEST_F(BoardTest, SquarePicturesEraseATokenFromAnySpot) {
    // The backgrounds come from the board on the screen, so they are captured while it is bare,
    // before any token is put on it.
    CaptureSquareBackgrounds();
    BuildTokenPictures();
    for (int player = 1; player <= 4; ++player) {
        for (int position = -3; position <= PathHome; ++position) {
            const Area a = Locate(player, 1, position);
            const TokenImage& saved = SquareBackground(player, position);
            EXPECT_EQ(saved[0] | saved[1] << 8, 12);
            EXPECT_EQ(saved[2] | saved[3] << 8, 9);
            // One pixel near the middle of the box is compared with the board at the same place.
            EXPECT_EQ(ImagePixel(saved, 6, 5), session.PixelOnPage(0, a.x + 6, a.y + 5));
        }
        // The slot captured under token 1 restores the box under every spot.
        for (int position : {PathStart, PathHome}) {
            for (int token = 1; token <= 4; ++token) {
                const Area a = Locate(player, token, position);
                PutImage(a.x, a.y, Player(player).tokenImages[token], CopyPut);
                // SquareBackground takes no token number: one picture serves all four spots, which
                // works because each spot lies on a single fill colour. Any token pixel left
                // behind would add a colour to the set below.
                PutImage(a.x, a.y, SquareBackground(player, position), CopyPut);
                EXPECT_EQ(ColoursUnder(a), std::set<int>{QuadrantColour[player]})
                    << "player " << player << " token " << token << " position " << position;
            }
        }
    }
}

TEST_F(BoardTest, SnapshotKeepsTheBoardWithItsTokens) {
    BuildTokenPictures();
    PutImage(0, 0, StoredBoardPicture(), CopyPut);
    const Area a = Locate(3, 1, 20);
    // The picture is token 2's, although the place was asked for token 1, so a Brown centre is
    // what has to show up below.
    PutImage(a.x, a.y, Player(3).tokenImages[2], CopyPut);
    SaveBoardSnapshot();
    ASSERT_EQ(game.boardPicture.Bytes().size(), 53772u);

    PutImage(0, 0, StoredBoardPicture(), CopyPut);   // the token gone
    // The snapshot is drawn on the active page, so page 1 gets the token back while page 0 has to
    // stay without it.
    SetActivePage(1);
    RestoreBoardSnapshot();
    // The page is sampled, every fifth row and every third column, against the bytes of the
    // snapshot itself.
    for (int y = 0; y <= 285; y += 5)
        for (int x = 0; x <= 368; x += 3)
            ASSERT_EQ(session.PixelOnPage(1, x, y), ImagePixel(game.boardPicture.Bytes(), x, y));
    EXPECT_EQ(session.PixelOnPage(1, a.x + 6, a.y + 5), Brown);   // token 2's centre
    EXPECT_EQ(session.PixelOnPage(0, a.x + 6, a.y + 5), White);
}

TEST_F(BoardTest, TokenPicturesHaveTheirPlayersRingAndTheirOwnCentre) {
    BuildTokenPictures();
    // The rings of players 2 and 4 differ from the colours of their sides, LightGreen against
    // Green and Blue against LightBlue; players 1 and 3 have the same colour in both. The centre
    // colour tells a player's four tokens apart.
    constexpr std::array<int, 5> Ring{0, Yellow, LightGreen, LightRed, Blue};
    constexpr std::array<int, 5> Centre{0, LightMagenta, Brown, Cyan, DarkGray};
    for (int player = 1; player <= 4; ++player) {
        for (int token = 1; token <= 4; ++token) {
            const TokenImage& image = Player(player).tokenImages[token];
            ASSERT_EQ(image[0] | image[1] << 8, 12);
            ASSERT_EQ(image[2] | image[3] << 8, 9);
            for (int y = 0; y < 10; ++y) {
                for (int x = 0; x < 13; ++x) {
                    // Body (500,155)-(512,164), ring (502,156)-(510,162),
                    // centre (504,158)-(508,161).
                    int expected = Black;
                    // The later rectangle wins where they overlap, so the ring has to be tested
                    // before the centre. The numbers are relative to (500,155): the ring's 502 to
                    // 510 becomes x 2 to 10, and its 156 to 162 becomes y 1 to 7.
                    if (x >= 2 && x <= 10 && y >= 1 && y <= 7) expected = Ring[player];
                    if (x >= 4 && x <= 8 && y >= 3 && y <= 6) expected = Centre[token];
                    ASSERT_EQ(ImagePixel(image, x, y), expected)
                        << "player " << player << " token " << token << " at " << x << "," << y;
                }
            }
        }
    }
    // This place lies to the right of the board, which ends at x = 368, and has to be black once
    // the pictures are built.
    for (int y = 155; y <= 164; ++y)
        for (int x = 500; x <= 512; ++x) EXPECT_EQ(session.PixelOnPage(0, x, y), Black);
}

// The start-up puts each token where LocateSquare will later erase it from;
// players not in the game leave their boxes empty.
TEST_F(BoardTest, StartTokensStandOnTheirStartSpots) {
    BuildTokenPictures();
    for (const int players : {2, 4}) {
        game.numberOfPlayers = static_cast<int16>(players);
        // The session's event list keeps growing over both rounds, so this count marks where the
        // events of the present round begin.
        const std::size_t before = session.Events().size();
        DrawStartTokens();
        // The events are copied before the Locate calls below, which overwrite the current player,
        // token and step in the game record.
        const std::vector<std::string> events = session.Events();

        std::vector<std::string> expected;
        for (int player = 1; player <= players; ++player)
            for (int token = 1; token <= 4; ++token) {
                const Area a = Locate(player, token, PathStart);
                expected.push_back("put 0 " + std::to_string(a.x) + " " + std::to_string(a.y) +
                                   " 13 10 0");
            }
        // The whole list is compared in order, player by player and token by token: 8 pictures for
        // two players and 16 for four. One extra picture for an absent player would make it fail.
        EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<long>(before), events.end()),
                  expected)
            << players << " players";
    }
}

}  // namespace
