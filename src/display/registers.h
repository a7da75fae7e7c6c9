// The register record of the software-interrupt call: ten 16-bit fields in
// this order. The call loads AX..ES from it, raises the interrupt and stores
// all ten back, flags included.
#pragma once

#include <cstdint>

namespace vif {

struct Registers {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;

  static std::uint8_t High(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
  static std::uint8_t Low(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
  static void SetHigh(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0x00FF) | (v << 8)); }
  static void SetLow(std::uint16_t& r, std::uint8_t v) { r = static_cast<std::uint16_t>((r & 0xFF00) | v); }

  std::uint8_t AH() const { return High(AX); }
  std::uint8_t AL() const { return Low(AX); }
  std::uint8_t BH() const { return High(BX); }
  std::uint8_t BL() const { return Low(BX); }
  std::uint8_t CH() const { return High(CX); }
  std::uint8_t CL() const { return Low(CX); }
  std::uint8_t DH() const { return High(DX); }
  std::uint8_t DL() const { return Low(DX); }
  void SetAH(std::uint8_t v) { SetHigh(AX, v); }
  void SetAL(std::uint8_t v) { SetLow(AX, v); }
  void SetBH(std::uint8_t v) { SetHigh(BX, v); }
  void SetBL(std::uint8_t v) { SetLow(BX, v); }
  void SetCH(std::uint8_t v) { SetHigh(CX, v); }
  void SetCL(std::uint8_t v) { SetLow(CX, v); }
  void SetDH(std::uint8_t v) { SetHigh(DX, v); }
  void SetDL(std::uint8_t v) { SetLow(DX, v); }

  friend bool operator==(const Registers&, const Registers&) = default;
};

}  // namespace vif
