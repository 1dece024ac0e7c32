/*
 * Owns at most one receiver thread at a time and re-emits its two signals as its own. The worker
 * emits on its own thread while this object lives on the GUI thread, so the forwarded signals
 * reach GUI slots queued. The socket library is started in the constructor and stopped in the
 * destructor, after the worker has ended.
 */
#include "udpbroadcastreceiver.h"

#include "klog.h"
#include "udpreceiverworker.h"
#include "udpsocket.h"

UDPBroadcastReceiver::UDPBroadcastReceiver(QObject *parent) : QObject(parent)
{
    int error = 0;
    libraryStarted = UdpSocket::startLibrary(&error);
    if (!libraryStarted)
        klog::error("WSAStartup failed");
}

UDPBroadcastReceiver::~UDPBroadcastReceiver()
{
    stopReceiver();
    if (libraryStarted)
        UdpSocket::stopLibrary();
}

void UDPBroadcastReceiver::releaseWorker()
{
    if (!worker)
        return;
    worker->requestStop();
    // The worker is owned here, not by Qt: it must not be deleted with this
    // object's children before its thread has ended.
    worker.reset();
}

bool UDPBroadcastReceiver::startReceiver(int port)
{
    if (running) {
        releaseWorker();
        running = false;
        klog::info("UDP broadcast receiver stopped");
    }
    // Assigning here destroys any previous worker, and its destructor waits for that thread to
    // end.
    worker = std::make_unique<UDPReceiverWorker>(port);
    connect(worker.get(), &UDPReceiverWorker::ipAddressReceived, this, &UDPBroadcastReceiver::boardIPReceived);
    connect(worker.get(), &UDPReceiverWorker::errorOccurred, this, &UDPBroadcastReceiver::receiverError);
    running = true;
    worker->start(QThread::InheritPriority);
    klog::info("UDP broadcast receiver started on port {}", port);
    return true;
}

void UDPBroadcastReceiver::stopReceiver()
{
    releaseWorker();
    running = false;
    klog::info("UDP broadcast receiver stopped");
}
