#pragma once

#include <QUrl>

// The base addresses of the outside services the program reaches on its own: the
// content-delivery host of the required data files and the analytics service. Each is a setting
// whose default is chosen when the program is built; an empty address turns the service off.
// An address is accepted only over TLS, or as plain http to this computer (a loopback peer).
namespace GMServiceAddress {

// Settings keys of the two addresses.
inline constexpr char contentDeliveryKey[] = "contentDeliveryAddress";
inline constexpr char analyticsKey[] = "analyticsAddress";

// https, or http to "localhost" or a loopback address.
bool isSecureOrLoopback(const QUrl &url);

// The configured address without a trailing slash; empty when none is configured or when the
// configured one is refused (logged).
QUrl contentDelivery();
QUrl analytics();

} // namespace GMServiceAddress
