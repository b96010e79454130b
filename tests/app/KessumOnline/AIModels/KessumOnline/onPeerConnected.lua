--------------------------------------------------------------------------------
--  Handler.......... : onPeerConnected
--  Description...... : The other player's connection is confirmed.
--------------------------------------------------------------------------------

function KessumOnline.onPeerConnected ( nUserID )
    this.bPeer ( true )
    log.message ( "KessumOnline: peer connected: ", matching.getUserName ( nUserID ) )
end
