--------------------------------------------------------------------------------
--  Handler.......... : onPeerDisconnected
--  Description...... : The other player's connection went.
--------------------------------------------------------------------------------

function KessumOnline.onPeerDisconnected ( nUserID )
    log.message ( "KessumOnline: peer disconnected" )
end
