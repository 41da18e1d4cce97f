// The run's small prompts: Form7 (one workbook or the whole folder), Form8
// (the next workbook of the folder) and Form4 (the wait notice while kept data
// are saved). They only show texts and hand back an answer; the texts live
// here so that every front end shows the same.
#pragma once

#include <string_view>

namespace tally::ui {

// Form7: check only the chosen workbook ("0") or every workbook of the folder ("1").
inline constexpr std::string_view kForm7Caption = "連続チェックしますか？";
inline constexpr std::string_view kForm7Label1 = "次の１ファイルが選択されました。";
inline constexpr std::string_view kForm7Label2 = "同一フォルダー内のすべての決算状況表を連続チェックしますか。";
inline constexpr std::string_view kForm7Label3 =
    "フォルダー内のすべてのファイルをチェックするときは「すべてチェックする」、上記のファイルのみチェックするときは「一"
    "枚だけ"
    "チェックする」を選択してください。";
inline constexpr std::string_view kForm7Command1 = "すべてチェックする";    //!< answers "1"
inline constexpr std::string_view kForm7Command2 = "一枚だけチェックする";  //!< answers "0"

// Form8: check the offered workbook ("ON"), skip it ("OFF") or end ("END").
inline constexpr std::string_view kForm8Caption = "Tallyscope";
inline constexpr std::string_view kForm8Label1 = "上記の表をチェックしますか？";
inline constexpr std::string_view kForm8Label2 =
    "チェックする場合は「チェックする」、チェックせずに次の表にスキップするときは「チェックしない」、チェックシステムを"
    "終了"
    "するときは「終了」を押してください。";
inline constexpr std::string_view kForm8Command1 = "チェックする";    //!< answers "ON"
inline constexpr std::string_view kForm8Command2 = "チェックしない";  //!< answers "OFF"
inline constexpr std::string_view kForm8Command3 = "終了";            //!< answers "END"

// Form4: the wait notice. Its text opens with ten half-width spaces; line
// breaks are carriage returns.
inline constexpr std::string_view kForm4Caption = "しばらくお待ちください";
inline constexpr std::string_view kForm4Text =
    "          しばらくお待ちください。\rデータをプログラム中に保存しています。\r\r";

}  // namespace tally::ui
