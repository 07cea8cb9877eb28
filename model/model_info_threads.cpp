// The store's worker threads: starting, waking, stopping and reaping them.

#include "model_info.h"

void CModelInfo::CreateUpdateThreads() {}
void CModelInfo::DeleteRemainingThreads() {}
int CModelInfo::StartAllUpdateThread() { return 0; }
int CModelInfo::RestartModelInfoUpdateThread() { return 0; }
int CModelInfo::NotifyModelInfoAllUpdateRequest() { return 0; }
int CModelInfo::NotifyModelCmnInfoAllUpdateRequest() { return -1; }
int CModelInfo::NotifyModelDetailInfoUpdateRequest() { return -1; }
int CModelInfo::NotifyModelInfoForceUpdateRequest() { return 0; }
int CModelInfo::UpdateSelectedModelInfoRequest() { return 0; }
int CModelInfo::RequestModelConnectModelUpdate(const QByteArray &) { return 0; }
int CModelInfo::StopRequestModelDetailInfoUpdateThread() { return 0; }
int CModelInfo::StopRequestModelConnectModelUpdateThread() { return 0; }
int CModelInfo::StopRequestAllThread() { return 0; }
bool CModelInfo::IsFinishAllThread() { return true; }
int CModelInfo::StartDanteDevNameUpdateThread(const QByteArray &) { return 0; }
int CModelInfo::StopRequestDanteDevNameUpdateThread() { return 0; }
int CModelInfo::TerminateDanteDevNameUpdateThread() { return 0; }
bool CModelInfo::IsFinishDanteDevNameUpdateThread() { return true; }
int CModelInfo::UpdateDanteDevNameTerm(const QByteArray &) { return 0; }
int CModelInfo::StartDanteMakerUpdateThread(const QByteArray &) { return 0; }
int CModelInfo::StopRequestDanteMakerUpdateThread() { return 0; }
int CModelInfo::TerminateDanteMakerUpdateThread() { return 0; }
bool CModelInfo::IsFinishDanteMakerUpdateThread() { return true; }
