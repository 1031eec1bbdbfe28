#include "base/Constants.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace zel {
namespace constant {

const std::string SysVar::Now = "$time";
const std::string SysVar::Hour = "$hour";
const std::string SysVar::Hour12 = "$hour12";
const std::string SysVar::Minute = "$minute";
const std::string SysVar::Second = "$second";
const std::string SysVar::LoginTime = "$logintime";
const std::string SysVar::WorkTime = "$worktime";
const std::string SysVar::PoweronTime = "$powerontime";
const std::string SysVar::UserID = "$uid";
const std::string SysVar::UserName = "$uname";
const std::string SysVar::UserGrp = "$ugrp";
const std::string SysVar::Language = "$language";
const std::string SysVar::RcvMsg = "$rcvmsg";
const std::string SysVar::SndMsg = "$sndmsg";
const std::string SysVar::NullVar = "$null";
const std::string SysVar::PrgressRat = "$prgressrat";
const std::string SysVar::PrgressMsg = "$prgressmsg";
const std::string SysVar::VerStamp = "$verstamp";
const std::string SysVar::ResvInt0 = "$resvint0";
const std::string SysVar::ResvInt1 = "$resvint1";
const std::string SysVar::ResvInt2 = "$resvint2";
const std::string SysVar::ResvInt3 = "$resvint3";
const std::string SysVar::WifiStatus = "$wifistatus";
const std::string SysVar::WifiSsid = "$wifissid";
const std::string SysVar::FGStatus = "$fgstatus";
const std::string SysVar::FGSsid = "$fgssid";
const std::string SysVar::ETH0_IP = "$eth0ip";
const std::string SysVar::ETH1_IP = "$eth1ip";
const std::string SysVar::WLAN_IP = "$wlanip";
const std::string SysVar::FG_IP = "$fgip";
const std::string SysVar::LAST_TOUCH = "$lasttouch";
const std::string SysVar::CurrentInput = "$currentinput";
const std::string SysVar::InputUL = "$inputul";
const std::string SysVar::InputLL = "$inputll";
const std::string SysVar::OTAStatus = "$otastatus";
const std::string SysVar::OTAMsg = "$otamag";
const std::string SysVar::SN = "$SN";
const std::string SysVar::WarningQty = "$warnqty";
const std::string SysVar::CLOUDSTATUS = "$cloudstatus";
const std::string SysVar::CLOUDBARCODE = "$cloudbarcode";

namespace {
// Type codes of the classes the system variables use.
constexpr uint8_t kInt = 0;
constexpr uint8_t kText = 2;
constexpr uint8_t kLong = 3;
constexpr uint8_t kUntyped = 60;
}  // namespace

const std::vector<SysVar::Entry>& SysVar::all() {
    static const std::vector<Entry> entries = {
        {&Now, kLong},          {&Hour, kInt},          {&Hour12, kInt},        {&Minute, kInt},
        {&Second, kInt},        {&LoginTime, kInt},     {&WorkTime, kInt},      {&PoweronTime, kLong},
        {&UserID, kText},       {&UserName, kText},     {&UserGrp, kText},      {&Language, kText},
        {&RcvMsg, kText},       {&SndMsg, kText},       {&NullVar, kUntyped},   {&PrgressRat, kInt},
        {&PrgressMsg, kText},   {&VerStamp, kText},     {&ResvInt0, kInt},      {&ResvInt1, kInt},
        {&ResvInt2, kInt},      {&ResvInt3, kInt},      {&WifiStatus, kInt},    {&WifiSsid, kText},
        {&FGStatus, kInt},      {&FGSsid, kText},       {&ETH0_IP, kText},      {&ETH1_IP, kText},
        {&WLAN_IP, kText},      {&FG_IP, kText},        {&LAST_TOUCH, kLong},   {&CurrentInput, kText},
        {&InputUL, kText},      {&InputLL, kText},      {&OTAStatus, kInt},     {&OTAMsg, kText},
        {&SN, kText},           {&WarningQty, kInt},    {&CLOUDSTATUS, kInt},   {&CLOUDBARCODE, kText},
    };
    return entries;
}

std::string SysVar::buildStamp() {
    // The compiler's record of when this file was built: "Mmm dd yyyy"
    // (day padded with a blank) and "hh:mm:ss".
    static const char date[] = __DATE__;
    static const char time[] = __TIME__;
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (std::strncmp(date, months[i], 3) == 0) {
            month = i + 1;
            break;
        }
    }
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
    const int day = digit(date[4]) * 10 + digit(date[5]);
    const int year = digit(date[9]) * 10 + digit(date[10]);
    char out[16];
    std::snprintf(out, sizeof out, "%02d%02d%02d%c%c%c%c%c%c", year, month, day, time[0], time[1], time[3],
                  time[4], time[6], time[7]);
    return out;
}

const std::string Language::zh_CN = "zh_CN";
const std::string Language::zh_TW = "zh_TW";
const std::string Language::en_US = "en_US";
const std::string Language::ar_AR = "ar_AR";
const std::string Language::fr_FR = "fr_FR";
const std::string Language::de_DE = "de_DE";
const std::string Language::ko_KR = "ko_KR";
const std::string Language::es_ES = "es_ES";
const std::string Language::ja_JP = "ja_JP";
const std::string Language::vi_VN = "vi_VN";
const std::string Language::ru_RU = "ru_RU";

const std::vector<std::string>& Language::all() {
    static const std::vector<std::string> codes = {zh_CN, zh_TW, en_US, ar_AR, fr_FR, de_DE,
                                                   ko_KR, es_ES, ja_JP, vi_VN, ru_RU};
    return codes;
}

namespace {

// Entry 0 the bullet, then the symbols in the graphics library's order:
// audio, video, list, ok, close, power, settings, home, download, drive,
// refresh, mute, volume mid, volume max, image, tint, prev, play, pause, stop,
// next, eject, left, right, plus, minus, eye open, eye close, warning,
// shuffle, up, down, loop, directory, upload, call, cut, copy, save, bars,
// envelope, charge, paste, bell, keyboard, gps, file, wifi, battery full,
// battery 3, 2, 1, empty, usb, bluetooth, trash, edit, backspace, sd card,
// new line, dummy.
constexpr std::array<uint32_t, ICON::kCount> kCodePoints = {
    0x2022, 0xF001, 0xF008, 0xF00B, 0xF00C, 0xF00D, 0xF011, 0xF013, 0xF015, 0xF019, 0xF01C,
    0xF021, 0xF026, 0xF027, 0xF028, 0xF03E, 0xF043, 0xF048, 0xF04B, 0xF04C, 0xF04D, 0xF051,
    0xF052, 0xF053, 0xF054, 0xF067, 0xF068, 0xF06E, 0xF070, 0xF071, 0xF074, 0xF077, 0xF078,
    0xF079, 0xF07B, 0xF093, 0xF095, 0xF0C4, 0xF0C5, 0xF0C7, 0xF0C9, 0xF0E0, 0xF0E7, 0xF0EA,
    0xF0F3, 0xF11C, 0xF124, 0xF15B, 0xF1EB, 0xF240, 0xF241, 0xF242, 0xF243, 0xF244, 0xF287,
    0xF293, 0xF2ED, 0xF304, 0xF55A, 0xF7C2, 0xF8A2, 0xF8FF,
};

// All code points lie in the basic plane, so three bytes (and a terminator)
// hold each one.
struct Glyphs {
    char text[ICON::kCount][4];
    Glyphs() {
        for (size_t i = 0; i < kCodePoints.size(); ++i) {
            const uint32_t cp = kCodePoints[i];
            text[i][0] = static_cast<char>(0xE0 | (cp >> 12));
            text[i][1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text[i][2] = static_cast<char>(0x80 | (cp & 0x3F));
            text[i][3] = '\0';
        }
    }
};

}  // namespace

const char* ICON::get(uint8_t n) {
    if (n >= kCount) return nullptr;
    static const Glyphs glyphs;
    return glyphs.text[n];
}

}  // namespace constant
}  // namespace zel
